#include "ical_time.h"

#include <cstddef>

#include "civil_time.h"

namespace linkstamp::ical {
namespace {

// The number written by exactly count ASCII digits at text[from], or -1.
int digits(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

constexpr std::size_t kDateLength = 8;       // YYYYMMDD
constexpr std::size_t kDateTimeLength = 15;  // YYYYMMDDTHHMMSS

}  // namespace

std::optional<DateValue> parseDate(std::string_view value) {
  if (value.size() != kDateLength) return std::nullopt;
  const DateValue date{digits(value, 0, 4), digits(value, 4, 2), digits(value, 6, 2)};
  if (!isCalendarDate(date.year, date.month, date.day)) return std::nullopt;
  return date;
}

std::optional<DateTimeValue> parseDateTime(std::string_view value) {
  // The grammar's letters are quoted strings, which ABNF matches in either
  // case (RFC 5234, 2.3).
  bool utc = false;
  if (value.size() == kDateTimeLength + 1 && (value.back() == 'Z' || value.back() == 'z')) {
    utc = true;
    value.remove_suffix(1);
  }
  if (value.size() != kDateTimeLength || (value[kDateLength] != 'T' && value[kDateLength] != 't')) {
    return std::nullopt;
  }
  std::optional<DateValue> date = parseDate(value.substr(0, kDateLength));
  if (!date) return std::nullopt;
  const TimeOfDay time{digits(value, 9, 2), digits(value, 11, 2), digits(value, 13, 2)};
  if (!isTimeOfDay(time.hour, time.minute, time.second)) return std::nullopt;
  return DateTimeValue{*date, time, utc};
}

}  // namespace linkstamp::ical
