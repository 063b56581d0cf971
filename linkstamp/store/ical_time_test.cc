// DATE and DATE-TIME values: good ones read as the components written out
// here, and every malformed or impossible one reads as none.
#include "ical_time.h"

#include <gtest/gtest.h>

namespace linkstamp::ical {
namespace {

TEST(IcalTime, Dates) {
  EXPECT_EQ(parseDate("20270105"), (DateValue{2027, 1, 5}));
  EXPECT_EQ(parseDate("20240229"), (DateValue{2024, 2, 29}));
  EXPECT_EQ(parseDate("00010101"), (DateValue{1, 1, 1}));
  EXPECT_EQ(parseDate("99991231"), (DateValue{9999, 12, 31}));
  const char* const bad[] = {
      "",         "2027010",   "202701050", "2027-01-05", "20270229",
      "19000229", "20270431",  "20270100",  "20270001",   "20271301",
      "20270132", "00000101",  "2027O105",  " 0270105",   "2027010 ",
      "+2027010", "20270105T", "20270105Z", "-0270105",   "2027\xD9\xA1\xD9\xA2",
  };
  for (const char* value : bad) EXPECT_EQ(parseDate(value), std::nullopt) << value;
}

TEST(IcalTime, DateTimes) {
  EXPECT_EQ(parseDateTime("20270105T090000"), (DateTimeValue{{2027, 1, 5}, {9, 0, 0}, false}));
  EXPECT_EQ(parseDateTime("20270105T090000Z"), (DateTimeValue{{2027, 1, 5}, {9, 0, 0}, true}));
  EXPECT_EQ(parseDateTime("19960401t150000z"), (DateTimeValue{{1996, 4, 1}, {15, 0, 0}, true}));
  EXPECT_EQ(parseDateTime("20161231T235960Z"), (DateTimeValue{{2016, 12, 31}, {23, 59, 60}, true}));
  EXPECT_EQ(parseDateTime("20270105T000000"), (DateTimeValue{{2027, 1, 5}, {0, 0, 0}, false}));
  EXPECT_EQ(parseDateTime("20270105T235959"), (DateTimeValue{{2027, 1, 5}, {23, 59, 59}, false}));
  const char* const bad[] = {
      "",
      "20270105",
      "20270105T0900",
      "20270105T09000",
      "20270105T0900000",
      "20270105 090000",
      "20270105T090000ZZ",
      "20270105T090000+0100",
      "20270105T240000",
      "20270105T096000",
      "20270105T090061",
      "20270229T090000",
      "20270105T09:00:00",
      "2027-01-05T09:00:00Z",
      "20270105T-90000",
      "20270105T090000 ",
      "00000105T090000",
  };
  for (const char* value : bad) EXPECT_EQ(parseDateTime(value), std::nullopt) << value;
}

}  // namespace
}  // namespace linkstamp::ical
