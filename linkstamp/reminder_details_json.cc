#include "reminder_details_json.h"

#include "civil_time.h"

namespace linkstamp {
namespace {

nlohmann::json instantJson(const std::optional<UtcSeconds>& instant) {
  if (!instant) return nullptr;
  std::optional<std::string> text = isoUtc(*instant);
  // An instant that ISO 8601's four-digit years cannot write is not known
  // in any form the host can read.
  if (!text) return nullptr;
  return *text;
}

nlohmann::json dueJson(const std::optional<DueComponents>& due) {
  if (!due) return nullptr;
  nlohmann::json out = {{"year", due->year}, {"month", due->month}, {"day", due->day}};
  if (due->time) {
    out["hour"] = due->time->hour;
    out["minute"] = due->time->minute;
    out["second"] = due->time->second;
  }
  if (due->timeZone) out["timeZone"] = *due->timeZone;
  return out;
}

}  // namespace

nlohmann::json detailsJson(const ReminderDetails& details) {
  return {
      {"title", details.title},
      {"completed", details.completed},
      {"completedAt", instantJson(details.completedAt)},
      {"due", dueJson(details.due)},
      {"list", {{"id", details.listId}, {"title", details.listTitle}}},
      {"modifiedAt", instantJson(details.modifiedAt)},
  };
}

}  // namespace linkstamp
