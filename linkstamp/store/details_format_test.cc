// A reminder's details read from item files: each snippet's expected fields
// are written out here by hand from the format, never worked out by the
// reader under test. Instants were checked against GNU date when written.
#include "details_format.h"

#include <gtest/gtest.h>

namespace linkstamp {
namespace {

const std::string kHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n";
const std::string kTail = "END:VCALENDAR\r\n";

std::string todo(const std::string& body) {
  return kHead + "BEGIN:VTODO\r\nUID:u\r\n" + body + "END:VTODO\r\n" + kTail;
}

using Due = std::optional<DueComponents>;
using Instant = std::optional<UtcSeconds>;

DueComponents dateOnly(int year, int month, int day) {
  return DueComponents{year, month, day, std::nullopt, std::nullopt};
}

DueComponents at(int year, int month, int day, TimeOfDay time, std::optional<std::string> zone = std::nullopt) {
  return DueComponents{year, month, day, time, std::move(zone)};
}

// 2027-01-04T13:26:56Z and 2027-01-05T09:00:00Z.
constexpr UtcSeconds kJan4 = 1799069216;
constexpr UtcSeconds kJan5Nine = 1799139600;

struct Expected {
  std::string title;
  bool completed = false;
  Instant completedAt;
  Due due;
  Instant modifiedAt;
};

void expectDetails(const std::string& bytes, const Expected& expected) {
  std::optional<ReminderDetails> details = reminderDetailsIn(bytes, "work", "Work");
  ASSERT_TRUE(details);
  EXPECT_EQ(details->title, expected.title);
  EXPECT_EQ(details->completed, expected.completed);
  EXPECT_EQ(details->completedAt, expected.completedAt);
  EXPECT_EQ(details->due, expected.due);
  EXPECT_EQ(details->modifiedAt, expected.modifiedAt);
  EXPECT_EQ(details->listId, "work");
  EXPECT_EQ(details->listTitle, "Work");
  // A reminder's own bytes, not checked as an item again, tell the same.
  EXPECT_EQ(reminderDetailsOfReminder(bytes, "work", "Work"), *details);
}

TEST(DetailsFormat, Titles) {
  const struct {
    const char* what;
    std::string bytes;
    std::string title;
  } cases[] = {
      {"plain", todo("SUMMARY:Call the bank\r\n"), "Call the bank"},
      {"none", todo(""), ""},
      {"empty", todo("SUMMARY:\r\n"), ""},
      {"escaped", todo("SUMMARY:a\\, b\\; c\\\\d\\ne\\Nf \\x\r\n"), "a, b; c\\d\ne\nf \\x"},
      {"folded, by space and by tab", todo("SUMMARY:Call \r\n the\r\n\t bank\r\n"), "Call the bank"},
      {"folded inside a character", todo("SUMMARY:caf\xC3\r\n \xA9\r\n"), "caf\xC3\xA9"},
      {"folded escape", todo("SUMMARY:a\\\r\n ,b\r\n"), "a,b"},
      {"spaces kept", todo("SUMMARY:  x  \r\n"), "  x  "},
      {"parameters", todo("SUMMARY;LANGUAGE=en;ALTREP=\"cid:x\":Hello\r\n"), "Hello"},
      {"name in any case", todo("summary:lower\r\n"), "lower"},
      {"first counts", todo("SUMMARY:one\r\nSUMMARY:two\r\n"), "one"},
      {"an alarm's is not the reminder's",
       todo("BEGIN:VALARM\r\nACTION:DISPLAY\r\nSUMMARY:ring\r\nEND:VALARM\r\nSUMMARY:mine\r\n"), "mine"},
      {"only an alarm's", todo("BEGIN:VALARM\r\nSUMMARY:ring\r\nEND:VALARM\r\n"), ""},
      {"a time zone's beside it is not the reminder's",
       kHead + "BEGIN:VTIMEZONE\r\nTZID:X\r\nSUMMARY:zone\r\nEND:VTIMEZONE\r\nBEGIN:VTODO\r\nEND:VTODO\r\n" + kTail,
       ""},
      {"bare line feeds", "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:one\n two\nEND:VTODO\nEND:VCALENDAR\n", "onetwo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectDetails(c.bytes, Expected{c.title, false, std::nullopt, std::nullopt, std::nullopt});
  }
}

TEST(DetailsFormat, Completion) {
  const struct {
    const char* what;
    std::string body;
    bool completed;
    Instant completedAt;
  } cases[] = {
      {"neither", "STATUS:NEEDS-ACTION\r\n", false, std::nullopt},
      {"status alone", "STATUS:COMPLETED\r\n", true, std::nullopt},
      {"status in any case", "STATUS:Completed\r\n", true, std::nullopt},
      {"status of another kind", "STATUS:IN-PROCESS\r\n", false, std::nullopt},
      {"status not quite", "STATUS:COMPLETED \r\n", false, std::nullopt},
      {"first status counts", "STATUS:NEEDS-ACTION\r\nSTATUS:COMPLETED\r\n", false, std::nullopt},
      {"completed in UTC", "COMPLETED:20270104T132656Z\r\n", true, kJan4},
      {"both", "STATUS:COMPLETED\r\nCOMPLETED:20270104T132656Z\r\n", true, kJan4},
      {"completed beside another status", "STATUS:NEEDS-ACTION\r\nCOMPLETED:20270104T132656Z\r\n", true, kJan4},
      {"floating, taken as UTC", "COMPLETED:20270104T132656\r\n", true, kJan4},
      {"explicit type", "COMPLETED;VALUE=DATE-TIME:20270104T132656Z\r\n", true, kJan4},
      {"with a zone, instant not known", "COMPLETED;TZID=Europe/Paris:20270104T132656\r\n", true, std::nullopt},
      {"a date, not a time", "COMPLETED;VALUE=DATE:20270104\r\n", true, std::nullopt},
      {"malformed", "COMPLETED:yesterday\r\n", true, std::nullopt},
      {"impossible", "COMPLETED:20270230T132656Z\r\n", true, std::nullopt},
      {"empty", "COMPLETED:\r\n", true, std::nullopt},
      {"first counts", "COMPLETED:20270104T132656Z\r\nCOMPLETED:20270105T090000Z\r\n", true, kJan4},
      {"a leap second", "COMPLETED:20161231T235960Z\r\n", true, 1483228800},
      {"folded", "COMPLETED:20270104\r\n T132656Z\r\n", true, kJan4},
      {"an alarm's is not the reminder's",
       "BEGIN:VALARM\r\nSTATUS:COMPLETED\r\nCOMPLETED:20270104T132656Z\r\nEND:VALARM\r\n", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectDetails(todo(c.body), Expected{"", c.completed, c.completedAt, std::nullopt, std::nullopt});
  }
}

TEST(DetailsFormat, DueDates) {
  const struct {
    const char* what;
    std::string body;
    Due due;
  } cases[] = {
      {"none", "", std::nullopt},
      {"a date", "DUE;VALUE=DATE:20270105\r\n", dateOnly(2027, 1, 5)},
      {"a date, type in any case", "DUE;value=date:20270105\r\n", dateOnly(2027, 1, 5)},
      {"a date without its type", "DUE:20270105\r\n", dateOnly(2027, 1, 5)},
      {"a date keeps no zone", "DUE;VALUE=DATE;TZID=Europe/Paris:20270105\r\n", dateOnly(2027, 1, 5)},
      {"a leap day", "DUE;VALUE=DATE:20240229\r\n", dateOnly(2024, 2, 29)},
      {"floating", "DUE:20270105T090000\r\n", at(2027, 1, 5, {9, 0, 0})},
      {"floating, explicit type", "DUE;VALUE=DATE-TIME:20270105T090000\r\n", at(2027, 1, 5, {9, 0, 0})},
      {"UTC", "DUE:20270105T090000Z\r\n", at(2027, 1, 5, {9, 0, 0}, "UTC")},
      {"in a zone", "DUE;TZID=Europe/Paris:20270105T090000\r\n", at(2027, 1, 5, {9, 0, 0}, "Europe/Paris")},
      {"in a quoted zone", "DUE;TZID=\"America/New_York\":20271231T235959\r\n",
       at(2027, 12, 31, {23, 59, 59}, "America/New_York")},
      {"zone name kept as written", "DUE;TZID=W. Europe Standard Time:20270105T090000\r\n",
       at(2027, 1, 5, {9, 0, 0}, "W. Europe Standard Time")},
      {"a leap second kept", "DUE:20161231T235960\r\n", at(2016, 12, 31, {23, 59, 60})},
      {"midnight", "DUE:20270105T000000\r\n", at(2027, 1, 5, {0, 0, 0})},
      {"folded", "DUE;TZID=Europe/\r\n Paris:2027\r\n 0105T090000\r\n", at(2027, 1, 5, {9, 0, 0}, "Europe/Paris")},
      {"first counts", "DUE:20270105T090000\r\nDUE:20280101T000000\r\n", at(2027, 1, 5, {9, 0, 0})},
      {"a malformed first hides a second", "DUE:tomorrow\r\nDUE:20270105T090000\r\n", std::nullopt},
      {"an alarm's is not the reminder's", "BEGIN:VALARM\r\nDUE:20270105T090000\r\nEND:VALARM\r\n", std::nullopt},
      {"date type, date-time value", "DUE;VALUE=DATE:20270105T090000\r\n", std::nullopt},
      {"date-time type, date value", "DUE;VALUE=DATE-TIME:20270105\r\n", std::nullopt},
      {"another type", "DUE;VALUE=TEXT:20270105\r\n", std::nullopt},
      {"type given twice", "DUE;VALUE=DATE;VALUE=DATE:20270105\r\n", std::nullopt},
      {"two types", "DUE;VALUE=DATE,DATE-TIME:20270105\r\n", std::nullopt},
      {"UTC and a zone", "DUE;TZID=Europe/Paris:20270105T090000Z\r\n", std::nullopt},
      {"zone given twice", "DUE;TZID=Europe/Paris;TZID=UTC:20270105T090000\r\n", std::nullopt},
      {"two zones", "DUE;TZID=Europe/Paris,UTC:20270105T090000\r\n", std::nullopt},
      {"empty zone", "DUE;TZID=:20270105T090000\r\n", std::nullopt},
      {"empty", "DUE:\r\n", std::nullopt},
      {"month 13", "DUE;VALUE=DATE:20271305\r\n", std::nullopt},
      {"month 0", "DUE;VALUE=DATE:20270005\r\n", std::nullopt},
      {"day 0", "DUE;VALUE=DATE:20270100\r\n", std::nullopt},
      {"31 April", "DUE;VALUE=DATE:20270431\r\n", std::nullopt},
      {"29 February of a common year", "DUE;VALUE=DATE:20270229\r\n", std::nullopt},
      {"29 February of 1900", "DUE;VALUE=DATE:19000229\r\n", std::nullopt},
      {"year 0", "DUE;VALUE=DATE:00000105\r\n", std::nullopt},
      {"hour 24", "DUE:20270105T240000\r\n", std::nullopt},
      {"minute 60", "DUE:20270105T096000\r\n", std::nullopt},
      {"second 61", "DUE:20270105T090061\r\n", std::nullopt},
      {"separators", "DUE:2027-01-05T09:00:00Z\r\n", std::nullopt},
      {"an offset", "DUE:20270105T090000+0100\r\n", std::nullopt},
      {"a space after", "DUE:20270105T090000 \r\n", std::nullopt},
      {"too short", "DUE:2027010\r\n", std::nullopt},
      {"letters", "DUE:2027O105T09OOOO\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectDetails(todo(c.body), Expected{"", false, std::nullopt, c.due, std::nullopt});
  }
}

TEST(DetailsFormat, LastModified) {
  const struct {
    const char* what;
    std::string body;
    Instant modifiedAt;
  } cases[] = {
      {"none", "", std::nullopt},
      {"UTC", "LAST-MODIFIED:20270105T090000Z\r\n", kJan5Nine},
      {"floating, taken as UTC", "LAST-MODIFIED:20270105T090000\r\n", kJan5Nine},
      {"name in any case", "last-modified:20270105T090000Z\r\n", kJan5Nine},
      {"first counts", "LAST-MODIFIED:20270105T090000Z\r\nLAST-MODIFIED:20270104T132656Z\r\n", kJan5Nine},
      {"with a zone", "LAST-MODIFIED;TZID=Europe/Paris:20270105T090000\r\n", std::nullopt},
      {"a date", "LAST-MODIFIED:20270105\r\n", std::nullopt},
      {"impossible", "LAST-MODIFIED:20270105T250000Z\r\n", std::nullopt},
      {"an alarm's is not the reminder's", "BEGIN:VALARM\r\nLAST-MODIFIED:20270105T090000Z\r\nEND:VALARM\r\n",
       std::nullopt},
      {"before the epoch", "LAST-MODIFIED:19691231T235959Z\r\n", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectDetails(todo(c.body), Expected{"", false, std::nullopt, std::nullopt, c.modifiedAt});
  }
}

TEST(DetailsFormat, AWholeReminder) {
  const std::string bytes =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Paris\r\nLAST-MODIFIED:20000101T000000Z\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VTODO\r\nUID:r-1\r\nSUMMARY:Pay the rent\\, at last\r\nSTATUS:COMPLETED\r\n"
      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:ring\r\nSUMMARY:alarm\r\nEND:VALARM\r\n"
      "COMPLETED:20270104T132656Z\r\nDUE;TZID=Europe/Paris:20270105T090000\r\n"
      "LAST-MODIFIED:20270105T090000Z\r\nURL:https://notes.example/n/1\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
  expectDetails(bytes,
                Expected{"Pay the rent, at last", true, kJan4, at(2027, 1, 5, {9, 0, 0}, "Europe/Paris"), kJan5Nine});
}

TEST(DetailsFormat, NoReminderNoDetails) {
  EXPECT_EQ(reminderDetailsIn(kHead + "BEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\n" + kTail, "l", "L"), std::nullopt);
  EXPECT_EQ(reminderDetailsIn("SUMMARY:x\r\n", "l", "L"), std::nullopt);
  EXPECT_EQ(reminderDetailsIn(todo("SUMMARY:caf\xC3\r\n"), "l", "L"), std::nullopt);  // not UTF-8
  EXPECT_EQ(reminderDetailsIn("", "l", "L"), std::nullopt);
}

}  // namespace
}  // namespace linkstamp
