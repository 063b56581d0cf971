// The details of reminders fetched from a real store: each reminder's own
// fields, and its list's title from that list's displayname file. The
// expected details are written out here.
#include "reminder_details_linux.h"

#include "list_title_linux.h"
#include "store_test_support_linux.h"

namespace linkstamp::testing {
namespace {

TEST(ReminderDetailsLinux, FetchedRemindersTellTheirDetails) {
  TempDir dir;
  writeFile(dir.path() / "home" / "a.ics",
            calendarWith("VTODO", "UID:a\r\nSUMMARY:Water the plants\r\nDUE;VALUE=DATE:20270105\r\n"));
  writeFile(dir.path() / "work" / kDisplayNameFile, "Work stuff\n");
  writeFile(dir.path() / "work" / "b.ics",
            calendarWith("VTODO",
                         "UID:b\r\nSUMMARY:Send the report\r\nCOMPLETED:20270104T132656Z\r\n"
                         "DUE:20270105T090000Z\r\nLAST-MODIFIED:20270105T090000Z\r\n"));
  FetchAnswer answer = fetchAll(dir.path());
  ASSERT_TRUE(answer.reminders);
  ASSERT_EQ(answer.reminders->size(), 2u);

  ReminderDetails home;
  home.title = "Water the plants";
  home.due = DueComponents{2027, 1, 5, std::nullopt, std::nullopt};
  home.listId = "home";
  home.listTitle = "home";
  ReminderDetails work;
  work.title = "Send the report";
  work.completed = true;
  work.completedAt = 1799069216;  // 2027-01-04T13:26:56Z
  work.due = DueComponents{2027, 1, 5, TimeOfDay{9, 0, 0}, "UTC"};
  work.listId = "work";
  work.listTitle = "Work stuff";
  work.modifiedAt = 1799139600;  // 2027-01-05T09:00:00Z

  const auto& reminders = *answer.reminders;
  auto* first = dynamic_cast<const LinuxReminder*>(reminders[0].get());
  auto* second = dynamic_cast<const LinuxReminder*>(reminders[1].get());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(detailsOf(*first), home);
  EXPECT_EQ(detailsOf(*second), work);

  // The title is read when asked for, so a list renamed since shows its new
  // title; a list gone since keeps its name.
  writeFile(dir.path() / "work" / kDisplayNameFile, "Office\n");
  EXPECT_EQ(detailsOf(*second)->listTitle, "Office");
  fs::remove_all(dir.path() / "work");
  EXPECT_EQ(detailsOf(*second)->listTitle, "work");
}

// Through the reminder's own call, a store reads each list's title once:
// its later reminders tell the title it read first, a store made afresh the
// title as it is now; the fields are each reminder's own.
TEST(ReminderDetailsLinux, AStoreReadsEachListsTitleOnce) {
  TempDir dir;
  writeFile(dir.path() / "work" / kDisplayNameFile, "Work stuff\n");
  writeFile(dir.path() / "work" / "a.ics", calendarWith("VTODO", "UID:a\r\nSUMMARY:First\r\n"));
  writeFile(dir.path() / "work" / "b.ics", calendarWith("VTODO", "UID:b\r\nSUMMARY:Second\r\n"));
  writeFile(dir.path() / "home" / "c.ics", calendarWith("VTODO", "UID:c\r\nSUMMARY:Third\r\n"));
  FetchAnswer answer = fetchAll(dir.path());
  ASSERT_TRUE(answer.reminders);
  ASSERT_EQ(answer.reminders->size(), 3u);
  const auto& reminders = *answer.reminders;  // home first, by name
  std::optional<ReminderDetails> a = reminders[1]->details();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->title, "First");
  EXPECT_EQ(a->listTitle, "Work stuff");

  writeFile(dir.path() / "work" / kDisplayNameFile, "Office\n");
  writeFile(dir.path() / "home" / kDisplayNameFile, "House\n");
  std::optional<ReminderDetails> b = reminders[2]->details();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->title, "Second");
  EXPECT_EQ(b->listTitle, "Work stuff");
  // A list not read before is read now.
  EXPECT_EQ(reminders[0]->details()->listTitle, "House");

  FetchAnswer again = fetchAll(dir.path());
  ASSERT_TRUE(again.reminders);
  EXPECT_EQ((*again.reminders)[2]->details()->listTitle, "Office");
}

TEST(ReminderDetailsLinux, AListReachedThroughALinkIsNeverRead) {
  TempDir dir;
  writeFile(dir.path() / "elsewhere" / kDisplayNameFile, "Elsewhere\n");
  writeFile(dir.path() / "store" / "inbox" / "a.ics", todo("a"));
  FetchAnswer answer = fetchAll(dir.path() / "store");
  ASSERT_TRUE(answer.reminders);
  ASSERT_EQ(answer.reminders->size(), 1u);
  auto* reminder = dynamic_cast<const LinuxReminder*>(answer.reminders->front().get());
  ASSERT_TRUE(reminder);
  // The list is swapped for a link to another folder after the fetch.
  fs::remove_all(dir.path() / "store" / "inbox");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "store" / "inbox");
  std::optional<ReminderDetails> details = detailsOf(*reminder);
  ASSERT_TRUE(details);
  EXPECT_EQ(details->listTitle, "inbox");
  EXPECT_EQ(details->title, "s");
}

}  // namespace
}  // namespace linkstamp::testing
