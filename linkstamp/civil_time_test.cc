// The calendar arithmetic against instants written out by hand (each
// checked against GNU date's own arithmetic when written), across the
// epoch, leap days, centuries and the ends of four-digit years.
#include "civil_time.h"

#include <gtest/gtest.h>

namespace linkstamp {
namespace {

TEST(CivilTime, DaysInMonth) {
  const struct {
    int year, month, days;
  } cases[] = {
      {2027, 1, 31}, {2027, 2, 28}, {2024, 2, 29},  {1900, 2, 28},  {2000, 2, 29}, {2100, 2, 28}, {2027, 4, 30},
      {2027, 6, 30}, {2027, 9, 30}, {2027, 11, 30}, {2027, 12, 31}, {2027, 0, 0},  {2027, 13, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(daysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  }
}

TEST(CivilTime, CalendarDatesAndTimes) {
  EXPECT_TRUE(isCalendarDate(2024, 2, 29));
  EXPECT_FALSE(isCalendarDate(2027, 2, 29));
  EXPECT_FALSE(isCalendarDate(2027, 4, 31));
  EXPECT_FALSE(isCalendarDate(2027, 1, 0));
  EXPECT_FALSE(isCalendarDate(0, 1, 1));
  EXPECT_TRUE(isCalendarDate(1, 1, 1));
  EXPECT_TRUE(isCalendarDate(9999, 12, 31));
  EXPECT_FALSE(isCalendarDate(10000, 1, 1));
  EXPECT_TRUE(isTimeOfDay(0, 0, 0));
  EXPECT_TRUE(isTimeOfDay(23, 59, 60));
  EXPECT_FALSE(isTimeOfDay(24, 0, 0));
  EXPECT_FALSE(isTimeOfDay(12, 60, 0));
  EXPECT_FALSE(isTimeOfDay(12, 0, 61));
  EXPECT_FALSE(isTimeOfDay(-1, 0, 0));
}

TEST(CivilTime, InstantsBothWays) {
  const struct {
    int year, month, day, hour, minute, second;
    UtcSeconds instant;
    const char* iso;
  } cases[] = {
      {1970, 1, 1, 0, 0, 0, 0, "1970-01-01T00:00:00Z"},
      {2027, 1, 4, 13, 26, 56, 1799069216, "2027-01-04T13:26:56Z"},
      {2000, 2, 29, 23, 59, 59, 951868799, "2000-02-29T23:59:59Z"},
      {1969, 12, 31, 23, 59, 59, -1, "1969-12-31T23:59:59Z"},
      {1, 1, 1, 0, 0, 0, -62135596800, "0001-01-01T00:00:00Z"},
      {9999, 12, 31, 23, 59, 59, 253402300799, "9999-12-31T23:59:59Z"},
      {1900, 3, 1, 0, 0, 0, -2203891200, "1900-03-01T00:00:00Z"},
      {2024, 2, 29, 12, 0, 0, 1709208000, "2024-02-29T12:00:00Z"},
      {2100, 3, 1, 0, 0, 0, 4107542400, "2100-03-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    EXPECT_EQ(utcSecondsOf(c.year, c.month, c.day, TimeOfDay{c.hour, c.minute, c.second}), c.instant);
    EXPECT_EQ(isoUtc(c.instant), c.iso);
  }
}

TEST(CivilTime, LeapSecondIsTheNextMinutesFirst) {
  EXPECT_EQ(utcSecondsOf(2016, 12, 31, TimeOfDay{23, 59, 60}), 1483228800);
  EXPECT_EQ(isoUtc(1483228800), "2017-01-01T00:00:00Z");
}

TEST(CivilTime, OutsideFourDigitYearsHasNoText) {
  EXPECT_EQ(isoUtc(-62135596801), std::nullopt);  // the last second of year 0
  EXPECT_EQ(isoUtc(253402300800), std::nullopt);  // 10000-01-01T00:00:00Z
  EXPECT_EQ(isoUtc(INT64_MAX), std::nullopt);
  EXPECT_EQ(isoUtc(INT64_MIN), std::nullopt);
}

}  // namespace
}  // namespace linkstamp
