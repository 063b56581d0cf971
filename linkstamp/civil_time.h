#pragma once
// The proleptic Gregorian calendar in UTC, worked out by integer arithmetic
// alone: no time zone database and no C library call whose answer depends
// on the machine's settings.
#include <optional>
#include <string>

#include "reminder_details.h"

namespace linkstamp {

// Days in month (1-12) of year, February counting the leap day of every
// fourth year but centuries not divisible by 400; 0 for a month out of range.
int daysInMonth(int year, int month);

// Whether year-month-day names a day, year within 1-9999 (the four digits
// that date texts carry; there is no year 0).
bool isCalendarDate(int year, int month, int day);

// Whether hour:minute:second is a time of day, second 60 allowed for a leap
// second.
bool isTimeOfDay(int hour, int minute, int second);

// Days from 1970-01-01 to the given day (negative before it). The day must
// be a calendar date.
std::int64_t daysSinceEpoch(int year, int month, int day);

// The instant of a UTC date and time, both valid as above. A leap second
// (second 60) is the first second of the next minute, as POSIX time counts.
UtcSeconds utcSecondsOf(int year, int month, int day, const TimeOfDay& time);

// The instant as ISO 8601 in UTC, "2027-01-04T13:26:56Z"; none when it falls
// outside the years 1-9999, which that form cannot write.
std::optional<std::string> isoUtc(UtcSeconds instant);

}  // namespace linkstamp
