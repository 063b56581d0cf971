#include "civil_time.h"

#include <cstddef>

namespace linkstamp {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Floor division, so that instants before the epoch fall on the day they
// belong to.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct Date {
  std::int64_t year;
  int month;
  int day;
};

// The day daysSinceEpoch counts to. The calendar repeats every 400 years
// (146,097 days); within such an era, years are counted from March so that
// the leap day is the last day of a year.
Date dateOfDay(std::int64_t days) {
  const std::int64_t z = days + 719468;  // days since 0000-03-01
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t dayOfEra = z - era * 146097;                                                            // 0-146096
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0-399
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);             // 0-365
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;                                             // 0-11
  const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  return Date{yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// A number of 0 or more in exactly width decimal digits, zeros leading.
void appendDigits(std::string& out, std::int64_t value, int width) {
  const std::size_t at = out.size();
  out.append(static_cast<std::size_t>(width), '0');
  for (std::size_t i = out.size(); i > at && value > 0; value /= 10) out[--i] = static_cast<char>('0' + value % 10);
}

}  // namespace

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && isLeapYear(year)) return 29;
  return kDays[month - 1];
}

bool isCalendarDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && day >= 1 && day <= daysInMonth(year, month);
}

bool isTimeOfDay(int hour, int minute, int second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 60;
}

std::int64_t daysSinceEpoch(int year, int month, int day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;  // years counted from March
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

UtcSeconds utcSecondsOf(int year, int month, int day, const TimeOfDay& time) {
  const std::int64_t secondOfDay = std::int64_t{time.hour} * 3600 + std::int64_t{time.minute} * 60 + time.second;
  return daysSinceEpoch(year, month, day) * kSecondsPerDay + secondOfDay;
}

std::optional<std::string> isoUtc(UtcSeconds instant) {
  // 0001-01-01T00:00:00Z to 9999-12-31T23:59:59Z; checked first, so that
  // no arithmetic below can overflow.
  constexpr UtcSeconds kFirst = -62135596800;
  constexpr UtcSeconds kLast = 253402300799;
  if (instant < kFirst || instant > kLast) return std::nullopt;
  const std::int64_t days = floorDiv(instant, kSecondsPerDay);
  const std::int64_t secondOfDay = instant - days * kSecondsPerDay;
  const Date date = dateOfDay(days);
  std::string text;
  text.reserve(sizeof "9999-12-31T23:59:59Z");
  appendDigits(text, date.year, 4);
  text += '-';
  appendDigits(text, date.month, 2);
  text += '-';
  appendDigits(text, date.day, 2);
  text += 'T';
  appendDigits(text, secondOfDay / 3600, 2);
  text += ':';
  appendDigits(text, secondOfDay / 60 % 60, 2);
  text += ':';
  appendDigits(text, secondOfDay % 60, 2);
  text += 'Z';
  return text;
}

}  // namespace linkstamp
