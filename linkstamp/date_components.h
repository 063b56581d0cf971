#pragma once
// EventKit's date values in portable form, so that what they mean is decided
// and tested here and the Mac backend only copies fields out.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "reminder_details.h"

namespace linkstamp {

// NSCalendar.h: "Undefined fields have (or fields can be set to) the value
// NSDateComponentUndefined", which is NSIntegerMax (a 64-bit long on every
// Mac this ships for).
inline constexpr std::int64_t kComponentUndefined = std::numeric_limits<std::int64_t>::max();

// The fields of an NSDateComponents that a due date uses, as EventKit
// gives them, and its time zone's name (none for a nil zone).
struct DateComponentFields {
  std::int64_t year = kComponentUndefined;
  std::int64_t month = kComponentUndefined;
  std::int64_t day = kComponentUndefined;
  std::int64_t hour = kComponentUndefined;
  std::int64_t minute = kComponentUndefined;
  std::int64_t second = kComponentUndefined;
  std::optional<std::string> timeZone;
};

// The due date those fields name, or none when they name no day (a field of
// the date undefined, or a day that does not exist). The time is absent
// when the hour is undefined: EventKit sets a due date without an hour,
// minute and second as all-day, so the three go together; a minute or
// second left undefined beside an hour reads as 0. A time out of range
// gives none: no date is better than a wrong one. The zone is kept only
// with a time (a day has no zone), and a nil or empty one is floating.
std::optional<DueComponents> dueFromComponents(const DateComponentFields& fields);

// An NSDate's timeIntervalSince1970 as whole seconds, rounded down (a
// completion at 12:00:00.9 was at 12:00:00); none for a value that is not
// finite or beyond what UtcSeconds holds.
std::optional<UtcSeconds> utcSecondsFromInterval(double secondsSince1970);

}  // namespace linkstamp
