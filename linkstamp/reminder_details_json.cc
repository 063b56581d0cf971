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

void writeInstant(JsonLine& line, const std::optional<UtcSeconds>& instant) {
  std::optional<std::string> text = instant ? isoUtc(*instant) : std::nullopt;
  if (text) {
    (void)line.text(*text);  // digits and ASCII signs
  } else {
    line.null();
  }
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

bool writeDetailsMembers(JsonLine& line, const ReminderDetails& details) {
  line.key("title");
  if (!line.text(details.title)) return false;
  line.key("completed");
  line.boolean(details.completed);
  line.key("completedAt");
  writeInstant(line, details.completedAt);
  line.key("due");
  if (const std::optional<DueComponents>& due = details.due) {
    line.beginObject();
    line.key("year");
    line.integer(due->year);
    line.key("month");
    line.integer(due->month);
    line.key("day");
    line.integer(due->day);
    if (due->time) {
      line.key("hour");
      line.integer(due->time->hour);
      line.key("minute");
      line.integer(due->time->minute);
      line.key("second");
      line.integer(due->time->second);
    }
    if (due->timeZone) {
      line.key("timeZone");
      if (!line.text(*due->timeZone)) return false;
    }
    line.endObject();
  } else {
    line.null();
  }
  line.key("list");
  line.beginObject();
  line.key("id");
  if (!line.text(details.listId)) return false;
  line.key("title");
  if (!line.text(details.listTitle)) return false;
  line.endObject();
  line.key("modifiedAt");
  writeInstant(line, details.modifiedAt);
  return true;
}

}  // namespace linkstamp
