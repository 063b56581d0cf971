#pragma once
// iCalendar DATE and DATE-TIME values (RFC 5545, 3.3.4 and 3.3.5), read
// exactly: "20270105", and "20270105T090000" with or without a final "Z"
// for UTC. Anything else, and any day or time that does not exist (month
// 1-12, day within its month, hour 0-23, minute 0-59, second 0-60), reads
// as no value: a wrong date is worse than none.
#include <optional>
#include <string_view>

#include "reminder_details.h"

namespace linkstamp::ical {

struct DateValue {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const DateValue&) const = default;
};

struct DateTimeValue {
  DateValue date;
  TimeOfDay time;
  bool utc = false;  // ended in "Z"; otherwise floating, or in its TZID
  bool operator==(const DateTimeValue&) const = default;
};

std::optional<DateValue> parseDate(std::string_view value);
std::optional<DateTimeValue> parseDateTime(std::string_view value);

}  // namespace linkstamp::ical
