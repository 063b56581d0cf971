// A hostile item file read for a reminder's details. Whatever the input,
// what comes out must be a day and time that exist, a zone only beside a
// time, instants that ISO 8601 can write, and texts that dump as JSON; a
// file that is no reminder gives nothing. Deterministic for a given input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "civil_time.h"
#include "details_format.h"
#include "item_format.h"
#include "reminder_details_json.h"

namespace {

using namespace linkstamp;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "details_format_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<ReminderDetails> details = reminderDetailsIn(bytes, "list", "List");
  std::optional<ItemFields> item = parseItem(bytes);
  check(details.has_value() == (item && item->isReminder), "details exactly for a reminder");
  if (!details) return 0;
  if (details->due) {
    const DueComponents& due = *details->due;
    check(isCalendarDate(due.year, due.month, due.day), "a due day that exists");
    if (due.time) check(isTimeOfDay(due.time->hour, due.time->minute, due.time->second), "a due time that exists");
    check(!due.timeZone || (due.time && !due.timeZone->empty()), "a zone only beside a time");
  }
  if (details->completedAt) check(isoUtc(*details->completedAt).has_value(), "completedAt writable");
  if (details->modifiedAt) check(isoUtc(*details->modifiedAt).has_value(), "modifiedAt writable");
  check(!details->completedAt || details->completed, "an instant of completion only when completed");
  try {
    (void)detailsJson(*details).dump();
  } catch (const nlohmann::json::exception&) {
    check(false, "texts dump as JSON");
  }
  return 0;
}
