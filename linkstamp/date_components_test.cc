// EventKit's components and instants against due dates and seconds worked
// out by hand.
#include "date_components.h"

#include <gtest/gtest.h>

#include <limits>

namespace linkstamp {
namespace {

constexpr std::int64_t U = kComponentUndefined;

DateComponentFields fields(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour = U,
                           std::int64_t minute = U, std::int64_t second = U,
                           std::optional<std::string> zone = std::nullopt) {
  return {year, month, day, hour, minute, second, std::move(zone)};
}

TEST(DueFromComponents, UndefinedFieldsAreAbsent) {
  const std::optional<DueComponents> none;
  const struct {
    const char* what;
    DateComponentFields in;
    std::optional<DueComponents> due;
  } cases[] = {
      {"a date alone (all-day)", fields(2027, 1, 5), DueComponents{2027, 1, 5, std::nullopt, std::nullopt}},
      {"a floating time (nil zone)", fields(2027, 1, 5, 9, 30, 15),
       DueComponents{2027, 1, 5, TimeOfDay{9, 30, 15}, std::nullopt}},
      {"a time in a zone", fields(2027, 1, 5, 9, 0, 0, "Europe/Paris"),
       DueComponents{2027, 1, 5, TimeOfDay{9, 0, 0}, "Europe/Paris"}},
      {"minute and second undefined beside an hour", fields(2027, 1, 5, 17, U, U),
       DueComponents{2027, 1, 5, TimeOfDay{17, 0, 0}, std::nullopt}},
      {"second undefined", fields(2027, 1, 5, 8, 45, U), DueComponents{2027, 1, 5, TimeOfDay{8, 45, 0}, std::nullopt}},
      {"no hour: minute and second go with it", fields(2027, 1, 5, U, 30, 0),
       DueComponents{2027, 1, 5, std::nullopt, std::nullopt}},
      {"a zone on a day alone is left out", fields(2027, 1, 5, U, U, U, "Asia/Tokyo"),
       DueComponents{2027, 1, 5, std::nullopt, std::nullopt}},
      {"an empty zone name is floating", fields(2027, 1, 5, 9, 0, 0, ""),
       DueComponents{2027, 1, 5, TimeOfDay{9, 0, 0}, std::nullopt}},
      {"midnight is a time", fields(2027, 1, 5, 0, 0, 0), DueComponents{2027, 1, 5, TimeOfDay{0, 0, 0}, std::nullopt}},
      {"a leap second kept as given", fields(2016, 12, 31, 23, 59, 60, "UTC"),
       DueComponents{2016, 12, 31, TimeOfDay{23, 59, 60}, "UTC"}},
      {"29 February of a leap year", fields(2028, 2, 29), DueComponents{2028, 2, 29, std::nullopt, std::nullopt}},
      {"year 1 and year 9999", fields(9999, 12, 31), DueComponents{9999, 12, 31, std::nullopt, std::nullopt}},
      // No day named: no due date.
      {"year undefined", fields(U, 1, 5), none},
      {"month undefined", fields(2027, U, 5), none},
      {"day undefined", fields(2027, 1, U, 9, 0, 0), none},
      {"everything undefined", fields(U, U, U), none},
      {"29 February of 2027", fields(2027, 2, 29), none},
      {"31 April", fields(2027, 4, 31), none},
      {"month 13", fields(2027, 13, 1), none},
      {"day 0", fields(2027, 1, 0), none},
      {"year 0", fields(0, 1, 1), none},
      {"year 10000", fields(10000, 1, 1), none},
      {"a huge year that would wrap to 2027 in 32 bits", fields((std::int64_t{1} << 32) + 2027, 1, 5), none},
      {"negative day", fields(2027, 1, -5), none},
      // A time that does not exist spoils the whole date.
      {"hour 24", fields(2027, 1, 5, 24, 0, 0), none},
      {"minute 60", fields(2027, 1, 5, 9, 60, 0), none},
      {"second 61", fields(2027, 1, 5, 9, 0, 61), none},
      {"negative hour", fields(2027, 1, 5, -1, 0, 0), none},
  };
  for (const auto& c : cases) EXPECT_EQ(dueFromComponents(c.in), c.due) << c.what;
}

TEST(UtcSecondsFromInterval, WholeSecondsRoundedDown) {
  const struct {
    double in;
    std::optional<UtcSeconds> out;
  } cases[] = {
      {0.0, 0},
      {1799069216.0, 1799069216},
      {1799069216.999, 1799069216},
      {-0.5, -1},  // half a second before 1970 is in its last second
      {-62135596800.0, -62135596800},
      {9.3e18, std::nullopt},
      {-9.3e18, std::nullopt},
      {9223372036854775808.0, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(utcSecondsFromInterval(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace linkstamp
