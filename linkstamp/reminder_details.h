#pragma once
// What became of a linked reminder, as a read-back tells it: the fields a
// host shows beside its note. Portable: each store fills it from its own
// kind of record, and one serializer writes it (reminder_details_json.h).
#include <cstdint>
#include <optional>
#include <string>

namespace linkstamp {

// An instant: whole seconds since 1970-01-01T00:00:00Z, leap seconds not
// counted (POSIX time, as both platforms keep it).
using UtcSeconds = std::int64_t;

struct TimeOfDay {
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
  int second = 0;  // 0-60 (a leap second is kept as written)
  bool operator==(const TimeOfDay&) const = default;
};

// A due date as calendar components, the form the reminder keeps: no time
// zone arithmetic is ever done on it. A date alone is due that whole day;
// with a time it is due then, in timeZone when one is given (an IANA name
// such as "Europe/Paris"), or at that wall-clock time wherever the user is.
struct DueComponents {
  int year = 0;   // 1-9999
  int month = 0;  // 1-12
  int day = 0;    // 1-31, within the month
  std::optional<TimeOfDay> time;
  std::optional<std::string> timeZone;  // only with a time
  bool operator==(const DueComponents&) const = default;
};

struct ReminderDetails {
  std::string title;  // empty when the reminder has none
  bool completed = false;
  std::optional<UtcSeconds> completedAt;  // none when not known, even if completed
  std::optional<DueComponents> due;
  std::string listId;
  std::string listTitle;
  std::optional<UtcSeconds> modifiedAt;
  bool operator==(const ReminderDetails&) const = default;
};

}  // namespace linkstamp
