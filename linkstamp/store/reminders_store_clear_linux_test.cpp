// The Linux store's clearing save: the link's property taken out, every
// other byte kept, under the same checks as a save of a link. Each expected
// file is written out here by hand.
#include <sys/stat.h>

#include "store_test_support_linux.h"

namespace linkstamp::testing {
namespace {

class LinuxStoreClear : public OneItemStoreTest {
 protected:
  ino_t inode() const {
    struct stat st {};
    EXPECT_EQ(stat(itemPath().c_str(), &st), 0);
    return st.st_ino;
  }
};

TEST_F(LinuxStoreClear, TakesOutTheWholePropertyAndNothingElse) {
  const struct {
    const char* what;
    std::string before;
    std::string after;
  } cases[] = {
      {"last property, CR LF",
       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:u\r\nDESCRIPTION:n\r\nURL:https://e.com/a\r\n"
       "END:VTODO\r\nEND:VCALENDAR\r\n",
       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:u\r\nDESCRIPTION:n\r\n"
       "END:VTODO\r\nEND:VCALENDAR\r\n"},
      {"first property, LF",
       "BEGIN:VCALENDAR\nBEGIN:VTODO\nURL:https://e.com/a\nUID:u\nsummary:s\nEND:VTODO\nEND:VCALENDAR\n",
       "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:u\nsummary:s\nEND:VTODO\nEND:VCALENDAR\n"},
      {"folded over three lines",
       "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:u\r\nURL:https://e.com/\r\n long/\r\n\tpath\r\nX-A:1\r\n"
       "END:VTODO\r\nEND:VCALENDAR\r\n",
       "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:u\r\nX-A:1\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"},
      {"with parameters, one quoted",
       "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:u\r\nurl;VALUE=URI;X-NOTE=\"a:b;c\":https://e.com/a\r\n"
       "END:VTODO\r\nEND:VCALENDAR\r\n",
       "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:u\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"},
      {"line ends mixed, each kept",
       "BEGIN:VCALENDAR\r\nBEGIN:VTODO\nUID:u\r\nURL:https://e.com/a\nDESCRIPTION:x\\, y\r\nEND:VTODO\n"
       "END:VCALENDAR",
       "BEGIN:VCALENDAR\r\nBEGIN:VTODO\nUID:u\r\nDESCRIPTION:x\\, y\r\nEND:VTODO\nEND:VCALENDAR"},
      {"an alarm's URL stays",
       "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:u\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nURL:https://alarm.example\r\n"
       "END:VALARM\r\nURL:https://e.com/a\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
       "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:u\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nURL:https://alarm.example\r\n"
       "END:VALARM\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"},
      {"a time zone beside, and blank lines",
       "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:X\r\nURL:https://tz.example\r\nEND:VTIMEZONE\r\n\r\n"
       "BEGIN:VTODO\r\nURL:https://e.com/a\r\n\r\nUID:u\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
       "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:X\r\nURL:https://tz.example\r\nEND:VTIMEZONE\r\n\r\n"
       "BEGIN:VTODO\r\n\r\nUID:u\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = storeWith(c.before);
    fs::permissions(itemPath(), fs::perms(0640));
    const ino_t before = inode();
    auto item = store->calendarItemWithIdentifier("item");
    Reminder& reminder = reminderOf(item);
    ASSERT_TRUE(reminder.URL());
    reminder.clearURL();
    EXPECT_EQ(reminder.URL(), std::nullopt) << "read back before the save";
    ASSERT_TRUE(store->saveReminder(reminder, true));
    EXPECT_EQ(reminder.URL(), std::nullopt);
    EXPECT_EQ(readFile(itemPath()), c.after);
    EXPECT_NE(inode(), before) << "a new file swapped in";
    EXPECT_EQ(fs::status(itemPath()).permissions(), fs::perms(0640));
    EXPECT_EQ(entriesOf(dir.path() / "list"), std::vector<std::string>{"item.ics"}) << "nothing left beside it";
    auto again = makeLinuxRemindersStore(dir.path())->calendarItemWithIdentifier("item");
    EXPECT_EQ(reminderOf(again).URL(), std::nullopt);
    EXPECT_EQ(reminderOf(again).calendarItemExternalIdentifier(), "u");
  }
}

TEST_F(LinuxStoreClear, NothingToClearWritesNothing) {
  const std::string cases[] = {
      todo("t"),
      // An empty value is no link.
      todo("t", "URL:\r\n"),
      // Only the alarm has one.
      todo("t", "BEGIN:VALARM\r\nURL:https://alarm.example\r\nEND:VALARM\r\n"),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    auto store = storeWith(bytes);
    const ino_t before = inode();
    auto item = store->calendarItemWithIdentifier("item");
    reminderOf(item).clearURL();
    EXPECT_TRUE(store->saveReminder(reminderOf(item), true));
    EXPECT_EQ(readFile(itemPath()), bytes);
    EXPECT_EQ(inode(), before) << "not rewritten";
  }
}

TEST_F(LinuxStoreClear, RefusedWhereASaveOfALinkIsRefused) {
  const std::string withLink = todo("t", "URL:https://e.com/a\r\n");
  const struct {
    const char* what;
    std::string bytes;
    std::optional<std::string> edit;  // written after the read
    bool readOnly;
  } cases[] = {
      {"changed since it was read", withLink, todo("t", "URL:https://user.example/b\r\n"), false},
      {"same length edit", withLink, todo("T", "URL:https://e.com/a\r\n"), false},
      {"read-only", withLink, std::nullopt, true},
      {"a line that is no content line", todo("t", "URL:https://e.com/a\r\nnot a content line\r\n"), std::nullopt,
       false},
      // The second would count once the first is gone: not cleared then.
      {"a second URL after it", todo("t", "URL:https://e.com/a\r\nURL:https://user.example/b\r\n"), std::nullopt,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = storeWith(c.bytes);
    auto item = store->calendarItemWithIdentifier("item");
    if (c.edit) writeFile(itemPath(), *c.edit);
    if (c.readOnly) fs::permissions(itemPath(), fs::perms(0444));
    reminderOf(item).clearURL();
    EXPECT_FALSE(store->saveReminder(reminderOf(item), true));
    EXPECT_EQ(readFile(itemPath()), c.edit.value_or(c.bytes));
    EXPECT_EQ(entriesOf(dir.path() / "list"), std::vector<std::string>{"item.ics"});
  }
}

TEST_F(LinuxStoreClear, ChangedSinceButAlreadyWithoutALinkSucceedsWritingNothing) {
  auto store = storeWith(todo("t", "URL:https://e.com/a\r\n"));
  auto item = store->calendarItemWithIdentifier("item");
  const std::string theirs = todo("t", "DESCRIPTION:their edit\r\n");
  writeFile(itemPath(), theirs);
  reminderOf(item).clearURL();
  EXPECT_TRUE(store->saveReminder(reminderOf(item), true));
  EXPECT_EQ(readFile(itemPath()), theirs);
  EXPECT_EQ(reminderOf(item).notes(), "their edit");
}

TEST_F(LinuxStoreClear, ALinkSetAfterAClearIsTheOneSaved) {
  auto store = storeWith(todo("t", "URL:https://e.com/a\r\n"));
  auto item = store->calendarItemWithIdentifier("item");
  reminderOf(item).clearURL();
  reminderOf(item).setURL(TextLink("https://e.com/b"));
  EXPECT_EQ(reminderOf(item).URL(), "https://e.com/b");
  ASSERT_TRUE(store->saveReminder(reminderOf(item), true));
  EXPECT_EQ(readFile(itemPath()), todo("t", "URL:https://e.com/b\r\n"));
  // And cleared again afterwards.
  reminderOf(item).clearURL();
  ASSERT_TRUE(store->saveReminder(reminderOf(item), true));
  EXPECT_EQ(readFile(itemPath()), todo("t"));
}

}  // namespace
}  // namespace linkstamp::testing
