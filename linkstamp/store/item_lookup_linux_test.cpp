// Many lookups by identifier at once give, for each identifier, what one
// lookup of its own gives.
#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include "item_lookup_linux.h"
#include "store_test_support_linux.h"

namespace linkstamp::testing {
namespace {

struct ItemsAnswer {
  int calls = 0;
  std::vector<std::shared_ptr<CalendarItem>> items;
  std::thread::id thread;
};

// Asks and waits for the answer by letting the store go, which joins its
// threads (see askAccess).
ItemsAnswer lookUpAll(std::unique_ptr<RemindersStore> store, const std::vector<std::string>& ids) {
  ItemsAnswer answer;
  store->fetchCalendarItemsWithIdentifiers(ids, [&answer](std::vector<std::shared_ptr<CalendarItem>> items) {
    ++answer.calls;
    answer.items = std::move(items);
    answer.thread = std::this_thread::get_id();
  });
  store.reset();
  return answer;
}

// What tells items apart here: none, an item of another kind, or a reminder
// by its list and UID.
std::string describe(const std::shared_ptr<CalendarItem>& item) {
  if (!item) return "none";
  Reminder* reminder = item->asReminder();
  if (!reminder) return "other";
  return reminder->calendarIdentifier() + "/" + reminder->calendarItemExternalIdentifier().value_or("-");
}

// Lists a, b and c, with the same name in two lists, a file that holds no
// item before one that does, an event before a reminder, names no lookup
// may reach, and links.
void makeTree(const fs::path& dir) {
  const fs::path root = dir / "root";
  writeFile(root / "a" / "x.ics", todo("x-in-a"));
  writeFile(root / "b" / "x.ics", todo("x-in-b"));
  writeFile(root / "a" / "bad.ics", "not iCalendar");
  writeFile(root / "c" / "bad.ics", todo("bad-in-c"));
  writeFile(root / "a" / "ev.ics", calendarWith("VEVENT", "UID:ev\r\nDTSTART:20240101T100000Z\r\n"));
  writeFile(root / "b" / "ev.ics", todo("ev-in-b"));
  writeFile(root / "c" / "only-c.ics", todo("only-c"));
  writeFile(root / "c" / "..ics", todo("dot"));
  writeFile(root / "c" / "caf\xE9.ics", todo("latin-1"));
  writeFile(root / "c" / "sub" / "y.ics", todo("nested"));
  writeFile(dir / "outside" / "far.ics", todo("far"));
  fs::create_directory_symlink(dir / "outside", root / "linked-list");
  fs::create_symlink(root / "c" / "only-c.ics", root / "c" / "alias.ics");
  fs::create_directories(root / "c" / "folder.ics");
}

const std::vector<std::string> kIds = {"x",  "bad",   "ev",  "only-c", "missing", "",        ".",
                                       "..", "sub/y", "far", "alias",  "folder",  "caf\xE9", std::string("x\0", 2),
                                       "x",  "only-c"};
// What these files are known to hold.
const std::vector<std::string> kExpected = {"a/x-in-a", "c/bad-in-c", "other",    "c/only-c", "none", "none",
                                            "none",     "none",       "none",     "none",     "none", "none",
                                            "none",     "none",       "a/x-in-a", "c/only-c"};

// Each answer against what one lookup of its own gives, and what is known.
void expectAgreement(const fs::path& root, const std::vector<std::shared_ptr<CalendarItem>>& items) {
  ASSERT_EQ(items.size(), kIds.size());
  auto store = makeLinuxRemindersStore(root);
  for (std::size_t i = 0; i < kIds.size(); ++i) {
    SCOPED_TRACE(::testing::PrintToString(kIds[i]));
    EXPECT_EQ(describe(items[i]), describe(store->calendarItemWithIdentifier(kIds[i])));
    EXPECT_EQ(describe(items[i]), kExpected[i]);
  }
}

TEST(LinuxStoreLookups, ManyAtOnceAgreeWithOneByOne) {
  TempDir dir;
  makeTree(dir.path());
  ItemsAnswer answer = lookUpAll(makeLinuxRemindersStore(dir.path() / "root"), kIds);
  EXPECT_EQ(answer.calls, 1);
  EXPECT_NE(answer.thread, std::this_thread::get_id());
  expectAgreement(dir.path() / "root", answer.items);
}

// Few names are tried one by one in each list, many found by reading each
// list's folder: both ways agree.
TEST(LinuxStoreLookups, NamesTriedOrFoundInTheFolderAgree) {
  TempDir dir;
  makeTree(dir.path());
  const auto root = std::make_shared<const StoreRoot>(StoreRoot{(dir.path() / "root").string()});
  for (std::size_t probeAtMost : {std::size_t{0}, kIds.size(), std::numeric_limits<std::size_t>::max()}) {
    SCOPED_TRACE(probeAtMost);
    expectAgreement(dir.path() / "root", itemsWithIdentifiers(root, kIds, probeAtMost));
  }
}

TEST(LinuxStoreLookups, AStoreWithNothingFindsNothing) {
  TempDir dir;
  fs::create_directories(dir.path() / "empty" / "l");
  for (const fs::path& root : {dir.path() / "missing", dir.path() / "empty"}) {
    ItemsAnswer answer = lookUpAll(makeLinuxRemindersStore(root), {"a", "b"});
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.items, (std::vector<std::shared_ptr<CalendarItem>>{nullptr, nullptr}));
  }
  ItemsAnswer none = lookUpAll(makeLinuxRemindersStore(dir.path() / "empty"), {});
  EXPECT_EQ(none.calls, 1);
  EXPECT_TRUE(none.items.empty());
}

// A reminder found this way saves as one found alone does.
TEST(LinuxStoreLookups, AReminderFoundAmongManySaves) {
  TempDir dir;
  writeFile(dir.path() / "l" / "a.ics", todo("uid-a"));
  auto store = makeLinuxRemindersStore(dir.path());
  std::promise<std::shared_ptr<CalendarItem>> answer;
  std::future<std::shared_ptr<CalendarItem>> later = answer.get_future();
  store->fetchCalendarItemsWithIdentifiers(
      {"nothing", "a"}, [&answer](std::vector<std::shared_ptr<CalendarItem>> items) { answer.set_value(items.at(1)); });
  // The store stays: the save goes through the one that found the reminder.
  ASSERT_EQ(later.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::shared_ptr<CalendarItem> found = later.get();
  ASSERT_TRUE(found && found->asReminder());
  found->asReminder()->setURL(TextLink("https://e.com/saved"));
  EXPECT_TRUE(store->saveReminder(*found->asReminder(), true));
  EXPECT_NE(readFile(dir.path() / "l" / "a.ics").find("URL:https://e.com/saved"), std::string::npos);
}

}  // namespace
}  // namespace linkstamp::testing
