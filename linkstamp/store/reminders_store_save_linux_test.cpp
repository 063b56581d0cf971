// The Linux store's writing side: a save changes the link and nothing else,
// replaces the file atomically, and never overwrites an edit made by
// someone else.
#include <sys/stat.h>

#include <future>

#include "store_test_support_linux.h"

namespace linkstamp::testing {
namespace {

// A reminder carrying things a careless rewrite would lose, its URL line
// last, where a save adds one.
std::string richReminder(const std::string& urlLine) {
  const std::string vtimezone =
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Test\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  return calendarWith("VTODO",
                      "UID:rich-1\r\n"
                      "SUMMARY;LANGUAGE=de:Einkaufen\r\n"
                      "DESCRIPTION:first\\nmarker line\r\n"
                      "DUE;TZID=Europe/Test:20240301T090000\r\n"
                      "X-TEST-FLAG;X-KIND=sticky:kept value\r\n"
                      "CATEGORIES:home,errands\r\n"
                      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:ring\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n" +
                          urlLine,
                      vtimezone);
}

class LinuxStoreSave : public OneItemStoreTest {};

TEST_F(LinuxStoreSave, SetsOrReplacesTheLinkAndKeepsEveryOtherByte) {
  // Each file is the rich reminder with the URL line given (at the place
  // where a line is added when there is none); the saved file must be the
  // same reminder with exactly the expected URL line there.
  const struct {
    const char* what;
    std::string urlLine;
    std::string expectedUrlLine;
  } cases[] = {
      {"no link yet", "", "URL:https://example.com/new\r\n"},
      {"empty link", "URL:\r\n", "URL:https://example.com/new\r\n"},
      {"another link", "URL:https://example.com/old\r\n", "URL:https://example.com/new\r\n"},
      {"link with a parameter", "URL;X-SOURCE=app:https://example.com/old\r\n",
       "URL;X-SOURCE=app:https://example.com/new\r\n"},
      {"folded link", "URL:https://example.com/\r\n old\r\n", "URL:https://example.com/new\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = richReminder(c.urlLine);
    auto store = storeWith(before);
    auto item = store->calendarItemWithIdentifier("item");
    Reminder& reminder = reminderOf(item);
    reminder.setURL(TextLink("https://example.com/new"));
    EXPECT_EQ(reminder.URL(), "https://example.com/new") << "read back before the save";
    ASSERT_TRUE(store->saveReminder(reminder, true));
    EXPECT_EQ(reminder.URL(), "https://example.com/new");
    EXPECT_EQ(readFile(itemPath()), richReminder(c.expectedUrlLine));

    // A new store reads the saved link back from the file.
    auto again = makeLinuxRemindersStore(dir.path())->calendarItemWithIdentifier("item");
    EXPECT_EQ(reminderOf(again).URL(), "https://example.com/new");
    EXPECT_EQ(reminderOf(again).notes(), "first\nmarker line");
  }
}

TEST_F(LinuxStoreSave, NotesWithALeadingSpaceSurviveTheSave) {
  const std::string before = calendarWith("VTODO", "UID:u\r\nDESCRIPTION: MARK\r\nCATEGORIES:a,b\r\n");
  auto store = storeWith(before);
  auto item = store->calendarItemWithIdentifier("item");
  EXPECT_EQ(reminderOf(item).notes(), " MARK");
  reminderOf(item).setURL(TextLink("https://example.com/new"));
  ASSERT_TRUE(store->saveReminder(reminderOf(item), true));
  EXPECT_EQ(readFile(itemPath()), calendarWith("VTODO",
                                               "UID:u\r\nDESCRIPTION: MARK\r\nCATEGORIES:a,b\r\n"
                                               "URL:https://example.com/new\r\n"));
}

TEST_F(LinuxStoreSave, ReplacesTheFileAtomicallyKeepingItsMode) {
  auto store = storeWith(todo("t"));
  fs::permissions(itemPath(), fs::perms(0640));
  writeFile(dir.path() / "list" / "other.ics", todo("other"));
  const std::string other = readFile(dir.path() / "list" / "other.ics");
  struct stat before {};
  ASSERT_EQ(stat(itemPath().c_str(), &before), 0);

  auto item = store->calendarItemWithIdentifier("item");
  reminderOf(item).setURL(TextLink("https://example.com/a"));
  ASSERT_TRUE(store->saveReminder(reminderOf(item), true));

  struct stat after {};
  ASSERT_EQ(stat(itemPath().c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file was renamed over the old one";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(entriesOf(dir.path() / "list"), (std::vector<std::string>{"item.ics", "other.ics"}))
      << "no temporary file left";
  EXPECT_EQ(readFile(dir.path() / "list" / "other.ics"), other);

  // The same reminder saves again: its file is what it last wrote.
  reminderOf(item).setURL(TextLink("https://example.com/b"));
  ASSERT_TRUE(store->saveReminder(reminderOf(item), true));
  EXPECT_EQ(reminderOf(makeLinuxRemindersStore(dir.path())->calendarItemWithIdentifier("item")).URL(),
            "https://example.com/b");
}

TEST_F(LinuxStoreSave, RefusedWhenTheFileChangedOrVanishedSinceItWasRead) {
  const struct {
    const char* what;
    std::optional<std::string> edit;  // none: the file is removed
  } cases[] = {
      {"edited by someone else", todo("t", "DESCRIPTION:their edit\r\n")},
      {"same length edit", todo("u")},
      {"removed", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = storeWith(todo("t"));
    auto item = store->calendarItemWithIdentifier("item");
    if (c.edit) {
      writeFile(itemPath(), *c.edit);
    } else {
      fs::remove(itemPath());
    }
    reminderOf(item).setURL(TextLink("https://example.com/mine"));
    EXPECT_FALSE(store->saveReminder(reminderOf(item), true));
    if (c.edit) {
      EXPECT_EQ(readFile(itemPath()), *c.edit);
      EXPECT_EQ(entriesOf(dir.path() / "list"), (std::vector<std::string>{"item.ics"}));
    } else {
      EXPECT_TRUE(fs::is_empty(dir.path() / "list")) << "nothing created";
    }
  }
}

TEST_F(LinuxStoreSave, RefusedWhenTheResultWouldNotBeTheSameReminder) {
  const struct {
    const char* what;
    std::string bytes;
    std::string link;
  } cases[] = {
      // A line that is no content line was not read whole.
      {"file read only in part", todo("t", "FOO-BAR unknown property\r\n"), "https://example.com/a"},
      {"link with a line break", todo("t"), "https://example.com/a\r\nX-INJECTED:1"},
      {"empty link", todo("t"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = storeWith(c.bytes);
    auto item = store->calendarItemWithIdentifier("item");
    reminderOf(item).setURL(TextLink(c.link));
    EXPECT_FALSE(store->saveReminder(reminderOf(item), true));
    EXPECT_EQ(readFile(itemPath()), c.bytes);
    EXPECT_EQ(entriesOf(dir.path() / "list"), (std::vector<std::string>{"item.ics"}));
  }
}

TEST_F(LinuxStoreSave, OnlyItsOwnRemindersAreSaved) {
  auto store = storeWith(todo("t"));
  auto otherStore = makeLinuxRemindersStore(dir.path());
  auto item = otherStore->calendarItemWithIdentifier("item");
  reminderOf(item).setURL(TextLink("https://example.com/a"));
  EXPECT_FALSE(store->saveReminder(reminderOf(item), true));
  EXPECT_EQ(readFile(itemPath()), todo("t"));
  EXPECT_TRUE(otherStore->saveReminder(reminderOf(item), true));
}

TEST_F(LinuxStoreSave, AFetchedReminderSavesToItsOwnList) {
  writeFile(dir.path() / "a" / "item.ics", todo("in-a"));
  writeFile(dir.path() / "b" / "item.ics", todo("in-b"));
  auto store = makeLinuxRemindersStore(dir.path());
  std::vector<std::shared_ptr<Calendar>> justB{store->calendarWithIdentifier("b")};
  // The store must stay to save, so wait for the answer itself.
  std::promise<std::optional<ReminderList>> answer;
  store->fetchRemindersMatchingPredicate(store->predicateForRemindersInCalendars(&justB),
                                         [&](const std::optional<ReminderList>& r) { answer.set_value(r); });
  std::optional<ReminderList> fetched = answer.get_future().get();
  ASSERT_TRUE(fetched);
  ASSERT_EQ(fetched->size(), 1u);
  Reminder& reminder = *fetched->front();
  reminder.setURL(TextLink("https://example.com/b"));
  ASSERT_TRUE(store->saveReminder(reminder, true));
  EXPECT_EQ(readFile(dir.path() / "a" / "item.ics"), todo("in-a"));
  EXPECT_NE(readFile(dir.path() / "b" / "item.ics").find("URL:https://example.com/b"), std::string::npos);
}

}  // namespace
}  // namespace linkstamp::testing
