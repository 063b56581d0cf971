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
