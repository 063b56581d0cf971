#include "date_components.h"

#include <cmath>

#include "civil_time.h"

namespace linkstamp {
namespace {

bool defined(std::int64_t field) { return field != kComponentUndefined; }

// Narrowed only once it is known to fit, so that a huge value never wraps
// into a valid one.
bool fits(std::int64_t field, int low, int high) { return field >= low && field <= high; }

}  // namespace

std::optional<DueComponents> dueFromComponents(const DateComponentFields& fields) {
  if (!fits(fields.year, 1, 9999) || !fits(fields.month, 1, 12) || !fits(fields.day, 1, 31)) return std::nullopt;
  DueComponents due;
  due.year = static_cast<int>(fields.year);
  due.month = static_cast<int>(fields.month);
  due.day = static_cast<int>(fields.day);
  if (!isCalendarDate(due.year, due.month, due.day)) return std::nullopt;
  if (!defined(fields.hour)) return due;

  const std::int64_t minute = defined(fields.minute) ? fields.minute : 0;
  const std::int64_t second = defined(fields.second) ? fields.second : 0;
  if (!fits(fields.hour, 0, 23) || !fits(minute, 0, 59) || !fits(second, 0, 60)) return std::nullopt;
  due.time = TimeOfDay{static_cast<int>(fields.hour), static_cast<int>(minute), static_cast<int>(second)};
  if (fields.timeZone && !fields.timeZone->empty()) due.timeZone = fields.timeZone;
  return due;
}

std::optional<UtcSeconds> utcSecondsFromInterval(double secondsSince1970) {
  if (!std::isfinite(secondsSince1970)) return std::nullopt;
  const double whole = std::floor(secondsSince1970);
  // 2^63 is exactly representable; anything at or past it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (whole >= kLimit || whole < -kLimit) return std::nullopt;
  return static_cast<UtcSeconds>(whole);
}

}  // namespace linkstamp
