// The Linux store's reading side: where the root is, what counts as a list
// and an item, in which order, what outside names can reach, who is granted
// access, and on which thread answers come.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "store_test_support_linux.h"

namespace linkstamp::testing {
namespace {

// One row of environment values and the root they must give. A null pointer stands for an unset
// variable; an empty string is a case of its own, though both lead to the same fallback.
struct RootCase {
  const char* xdg;
  const char* home;
  std::optional<fs::path> expected;  // none: there is no store to reach
};

TEST(RemindersRoot, FollowsXdgDataHomeOnlyWhenAbsolute) {
  // In the fifth row "relative/data" does not begin with a slash, so XDG_DATA_HOME is passed over
  // and HOME gives /home/u/.local/share/reminders. With "./home" as HOME nothing absolute is left,
  // and the answer is none. The last row shows that a relative HOME does not matter once
  // XDG_DATA_HOME is absolute.
  const RootCase cases[] = {
      {"/data", "/home/u", "/data/reminders"},
      {"/data/", "/home/u", "/data/reminders"},
      {nullptr, "/home/u", "/home/u/.local/share/reminders"},
      {"", "/home/u", "/home/u/.local/share/reminders"},
      {"relative/data", "/home/u", "/home/u/.local/share/reminders"},
      {"./data", "/home/u", "/home/u/.local/share/reminders"},
      {nullptr, nullptr, std::nullopt},
      {"", "", std::nullopt},
      {"relative/data", nullptr, std::nullopt},
      {nullptr, "relative/home", std::nullopt},
      {"relative/data", "./home", std::nullopt},
      {"/data", "relative/home", "/data/reminders"},
  };
  for (const RootCase& c : cases) {
    // Streaming a null char pointer is undefined behaviour, so an unset value is printed as a word
    // instead.
    EXPECT_EQ(remindersRoot(c.xdg, c.home), c.expected)
        << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
  }
}

TEST(LinuxStoreItems, ReadsIdentifiersNotesAndLinkFromTheFile) {
  TempDir dir;
  writeFile(dir.path() / "l" / "a.ics",
            todo("uid-a", "DESCRIPTION:first\\nsecond\\, third\\;\\\\\r\nURL:https://example.com/x?y=1\r\n"));
  // Without a UID the item can still be looked up, since the identifier is the file name without
  // its suffix.
  writeFile(dir.path() / "l" / "b.ics", calendarWith("VTODO", "SUMMARY:no uid, no notes\r\nURL:\r\n"));
  auto store = makeLinuxRemindersStore(dir.path());

  auto a = store->calendarItemWithIdentifier("a");
  ASSERT_TRUE(a && a->asReminder());
  EXPECT_EQ(a->asReminder()->calendarItemIdentifier(), "a");
  EXPECT_EQ(a->asReminder()->calendarItemExternalIdentifier(), "uid-a");
  EXPECT_EQ(a->asReminder()->notes(), "first\nsecond, third;\\");
  EXPECT_EQ(a->asReminder()->URL(), "https://example.com/x?y=1");

  auto b = store->calendarItemWithIdentifier("b");
  ASSERT_TRUE(b && b->asReminder());
  EXPECT_EQ(b->asReminder()->calendarItemExternalIdentifier(), std::nullopt);
  EXPECT_EQ(b->asReminder()->notes(), std::nullopt);
  EXPECT_EQ(b->asReminder()->URL(), std::nullopt) << "an empty URL is no link";
}

TEST(LinuxStoreItems, FetchesListsAndItemsInByteOrderOfTheirNames) {
  TempDir dir;
  const fs::path& root = dir.path();
  // Byte order, not locale order: "B" < "a" < "\xC3\xA9" (é). File names are
  // compared whole: "x-y.ics" comes before "x.ics" although "x" < "x-y".
  for (const char* list : {"a", "B", "\xC3\xA9"}) {
    // Written in another order than the one expected below, so that creation order is not mistaken
    // for sorting.
    for (const char* item : {"x", "x-y", "Z", "10", "9"}) {
      // The UID spells out list and file name, so one sequence of UIDs checks the order of the
      // lists and the order within each.
      writeFile(root / list / (std::string(item) + ".ics"), todo(std::string(list) + "/" + item));
    }
  }
  // Things that are neither lists nor items.
  writeFile(root / "stray.ics", todo("stray"));
  writeFile(root / "a" / "notes.txt", todo("txt"));
  // The suffix is matched with its case, so .ICS does not make an item.
  writeFile(root / "a" / "upper.ICS", todo("upper"));
  // With the suffix cut off, these two names leave nothing and a single dot, neither of which a
  // lookup accepts as an identifier.
  writeFile(root / "a" / ".ics", todo("empty-name"));
  writeFile(root / "a" / "..ics", todo("dot-name"));
  // The name fits an item but a directory bears it, so the suffix alone must not decide.
  fs::create_directories(root / "a" / "folder.ics");
  // A name that is not UTF-8 (Latin-1 "café") could not go into a reply.
  writeFile(root / "a" / "caf\xE9.ics", todo("latin-1-name"));

  FetchAnswer answer = fetchAll(root);
  ASSERT_TRUE(answer.reminders);
  // Digits (0x31, 0x39) come before Z (0x5A) and x (0x78), and "10" before "9" because text is
  // compared, not numbers. Between x-y.ics and x.ics the second byte decides: '-' is 0x2D and '.'
  // is 0x2E.
  const std::vector<std::string> order = {"10", "9", "Z", "x-y", "x"};
  std::vector<std::string> expected;
  for (const char* list : {"B", "a", "\xC3\xA9"}) {
    for (const std::string& item : order) expected.push_back(std::string(list) + "/" + item);
  }
  EXPECT_EQ(externalIdentifiers(*answer.reminders), expected);
}

// The 800 files make 25 batches of 32 indices, so with more than one hardware thread they are read
// side by side. Results must follow the slots, whichever thread finishes first.
TEST(LinuxStoreItems, KeepsTheOrderWhenManyItemsAreReadInParallel) {
  TempDir dir;
  std::vector<std::string> expected;
  for (const char* list : {"one", "two"}) {
    for (int i = 0; i < 400; ++i) {
      char name[16];
      // Padding to four digits makes byte order the same as number order: 0009 comes before 0010,
      // whereas 9 would come after 10.
      std::snprintf(name, sizeof name, "%04d", i);
      // Every seventh file holds no item, so that holes in the slots show.
      std::string id = std::string(list) + name;
      // The junk files are 3, 10, 17 and so on up to 395, which is 57 of the 400 in each list.
      // Their slots stay null and the fetch skips them, so 686 reminders are expected in all.
      writeFile(dir.path() / list / (std::string(name) + ".ics"), i % 7 == 3 ? "junk" : todo(id));
      if (i % 7 != 3) expected.push_back(id);
    }
  }
  FetchAnswer answer = fetchAll(dir.path());
  ASSERT_TRUE(answer.reminders);
  EXPECT_EQ(externalIdentifiers(*answer.reminders), expected);
}

TEST(LinuxStoreItems, AnIdentifierInTwoListsResolvesToTheFirstList) {
  TempDir dir;
  // List b is written first, so a lookup that followed creation order would answer in-b.
  writeFile(dir.path() / "b" / "same.ics", todo("in-b"));
  writeFile(dir.path() / "a" / "same.ics", todo("in-a"));
  auto item = makeLinuxRemindersStore(dir.path())->calendarItemWithIdentifier("same");
  ASSERT_TRUE(item && item->asReminder());
  EXPECT_EQ(item->asReminder()->calendarItemExternalIdentifier(), "in-a");
}

TEST(LinuxStoreItems, AnEventIsAnItemButNoReminder) {
  TempDir dir;
  // Both lists have a meeting.ics, so a lookup that took the event for nothing would go on and
  // return the reminder in b.
  writeFile(dir.path() / "a" / "meeting.ics", calendarWith("VEVENT", "UID:ev\r\nDTSTART:20240101T100000Z\r\n"));
  writeFile(dir.path() / "b" / "meeting.ics", todo("later-list"));
  writeFile(dir.path() / "b" / "task.ics", todo("task"));

  auto item = makeLinuxRemindersStore(dir.path())->calendarItemWithIdentifier("meeting");
  ASSERT_NE(item, nullptr) << "the event is found, so lookup stops at it";
  EXPECT_EQ(item->asReminder(), nullptr);

  // A fetch, unlike the lookup, goes through both lists: it drops the event, whose asReminder is
  // null, and keeps the reminder of the same name.
  FetchAnswer answer = fetchAll(dir.path());
  ASSERT_TRUE(answer.reminders);
  EXPECT_EQ(externalIdentifiers(*answer.reminders), (std::vector<std::string>{"later-list", "task"}));
}

TEST(LinuxStoreItems, AFileThatIsNoItemIsSkippedByLookupAndFetch) {
  // A complete time zone block. The stray END row cuts off its final CRLF and puts a bare newline
  // there; the end of the test uses it whole.
  const std::string vtimezone =
      "BEGIN:VTIMEZONE\r\nTZID:X\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0000\r\nTZOFFSETTO:+0000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  // Each row is the full content of a file for which loadItem must give null, be it for its
  // structure (no end, two calendars, a second item) or for its text (a NUL, bytes that are not
  // UTF-8).
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not iCalendar", "hello\nworld\n"},
      {"unterminated", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:x\r\n"},
      {"two calendars", todo("one") + todo("two")},
      {"bare VTODO", "BEGIN:VTODO\r\nUID:x\r\nEND:VTODO\r\n"},
      {"calendar without item", calendarWith("VJOURNAL", "UID:j\r\n")},
      {"two reminders", calendarWith("VTODO", "UID:x\r\n", "BEGIN:VTODO\r\nUID:y\r\nEND:VTODO\r\n")},
      {"reminder and event", calendarWith("VTODO", "UID:x\r\n", "BEGIN:VEVENT\r\nUID:y\r\nEND:VEVENT\r\n")},
      {"NUL inside", todo("x").substr(0, 40) + std::string(1, '\0') + todo("x").substr(40)},
      // Every field may go into a reply as JSON text, so the file must be UTF-8.
      {"Latin-1 notes", todo("x", "DESCRIPTION:caf\xE9\r\n")},
      {"link not UTF-8", todo("x", "URL:https://e.com/\xC3\r\n")},
      {"overlong slash in the identifier", todo("x\xC0\xAF")},
      {"encoded surrogate", todo("x", "SUMMARY:\xED\xA0\x80\r\n")},
      {"beyond U+10FFFF", todo("x", "X-A:\xF4\x90\x80\x80\r\n")},
      {"character cut by the end of a fold", todo("x", "DESCRIPTION:caf\xC3\r\n x\r\n")},
      // Once saved with more than its link changed: a stray END:VALARM
      // among repeated PRODID and VTIMEZONE blocks.
      {"stray END", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" +
                        vtimezone.substr(0, vtimezone.size() - 2) + "\nPRODID:-//test//EN\r\n" + vtimezone +
                        "BEGIN:VTODO\r\nUID:rich-1\r\nSUMMARY;LANGUAGE=de:Eng\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
                        "END:VTODO\r\nEND:VCALENDAR\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The bad file stands in the list that is read first, under the same name as the good one. A
    // lookup that gave up here would find nothing, and one that accepted the file would not answer
    // with the UID good.
    writeFile(dir.path() / "a" / "item.ics", c.bytes);
    writeFile(dir.path() / "b" / "item.ics", todo("good"));

    auto item = makeLinuxRemindersStore(dir.path())->calendarItemWithIdentifier("item");
    ASSERT_TRUE(item && item->asReminder()) << "lookup goes on to the next list";
    EXPECT_EQ(item->asReminder()->calendarItemExternalIdentifier(), "good");

    FetchAnswer answer = fetchAll(dir.path());
    ASSERT_TRUE(answer.reminders);
    EXPECT_EQ(externalIdentifiers(*answer.reminders), std::vector<std::string>{"good"});
    // Reading must leave a file it cannot use byte for byte as it was.
    EXPECT_EQ(readFile(dir.path() / "a" / "item.ics"), c.bytes);
  }
  // A time zone beside the reminder is fine.
  TempDir dir;
  // Guards against a reader that is too strict: the rows above would also pass if a second
  // component of whatever kind ruled a file out.
  writeFile(dir.path() / "a" / "tz.ics", calendarWith("VTODO", "UID:tz\r\nDUE;TZID=X:20240101T100000\r\n", vtimezone));
  auto item = makeLinuxRemindersStore(dir.path())->calendarItemWithIdentifier("tz");
  ASSERT_TRUE(item && item->asReminder());
  EXPECT_EQ(item->asReminder()->calendarItemExternalIdentifier(), "tz");
}

TEST(LinuxStoreNames, NamesThatAreNoPlainEntryFindNothing) {
  TempDir dir;
  const fs::path root = dir.path() / "root";
  // Each name below would reach one of these files or directories if it
  // were joined into a path as it is.
  writeFile(root / "l" / "x.ics", todo("x"));
  writeFile(root / "l" / ".ics", todo("empty"));
  writeFile(root / "l" / "..ics", todo("dot"));
  writeFile(root / "l" / "...ics", todo("dotdot"));
  writeFile(root / "l" / "caf\xE9.ics", todo("latin-1"));
  writeFile(root / "l" / "sub" / "y.ics", todo("nested"));
  // This lies beside root, not in it: seen from the list l, ../../outside.ics is exactly this
  // file.
  writeFile(dir.path() / "outside.ics", todo("outside"));
  auto store = makeLinuxRemindersStore(root);
  // Shows that the store works, so the nulls below are due to the names and not to a root that
  // cannot be opened.
  ASSERT_NE(store->calendarItemWithIdentifier("x"), nullptr);

  // The explicit lengths keep the NUL in the string; built from the literal alone, it would end
  // there.
  const std::string badItems[] = {
      "", ".", "..", "sub/y", "../outside", "../../outside", std::string("x\0y", 3), std::string("x\0", 2), "caf\xE9"};
  for (const std::string& name : badItems) {
    EXPECT_EQ(store->calendarItemWithIdentifier(name), nullptr) << "item " << name;
  }
  // As a plain path, "." would open the root itself and "/" the root of the file system. "l\0"
  // would be cut at its NUL by a system call and open the real list l.
  const std::string badLists[] = {"", ".", "..", "l/sub", "/", std::string("l\0", 2)};
  for (const std::string& name : badLists) {
    EXPECT_EQ(store->calendarWithIdentifier(name), nullptr) << "list " << name;
  }
  EXPECT_NE(store->calendarWithIdentifier("l"), nullptr);
  // A well-formed name is not enough: the list must also open as a directory.
  EXPECT_EQ(store->calendarWithIdentifier("missing"), nullptr);
}

TEST(LinuxStoreNames, LinksAreNeitherListsNorItems) {
  TempDir dir;
  const fs::path root = dir.path() / "root";
  const fs::path outside = dir.path() / "outside";
  writeFile(outside / "far.ics", todo("far"));
  writeFile(root / "l" / "near.ics", todo("near"));
  fs::create_directory_symlink(outside, root / "linked-list");
  fs::create_symlink(outside / "far.ics", root / "l" / "linked.ics");
  // This link leads to an item of the very same list, so links are turned down for being links and
  // not for where they lead.
  fs::create_symlink(root / "l" / "near.ics", root / "l" / "alias.ics");

  auto store = makeLinuxRemindersStore(root);
  EXPECT_EQ(store->calendarWithIdentifier("linked-list"), nullptr);
  // far.ics is an ordinary file, but the only way to it from the root is through the linked list.
  EXPECT_EQ(store->calendarItemWithIdentifier("far"), nullptr);
  EXPECT_EQ(store->calendarItemWithIdentifier("linked"), nullptr);
  EXPECT_EQ(store->calendarItemWithIdentifier("alias"), nullptr);
  EXPECT_NE(store->calendarItemWithIdentifier("near"), nullptr);

  // near must come once, although alias.ics leads to the same content.
  FetchAnswer answer = fetchAll(root);
  ASSERT_TRUE(answer.reminders);
  EXPECT_EQ(identifiers(*answer.reminders), (std::vector<std::string>{"near"}));
}

TEST(LinuxStoreFetch, CoversOneListOrAllLists) {
  TempDir dir;
  writeFile(dir.path() / "a" / "1.ics", todo("a1"));
  writeFile(dir.path() / "b" / "1.ics", todo("b1"));
  writeFile(dir.path() / "b" / "2.ics", todo("b2"));
  writeFile(dir.path() / "c" / "1.ics", todo("c1"));

  auto store = makeLinuxRemindersStore(dir.path());
  auto b = store->calendarWithIdentifier("b");
  ASSERT_NE(b, nullptr);
  // The predicate keeps only the names of the calendars it is given, so the fetch opens b alone. A
  // null pointer instead of a vector would mean every list.
  std::vector<std::shared_ptr<Calendar>> justB{b};
  auto predicate = store->predicateForRemindersInCalendars(&justB);
  // The store is given away here, so the calendar and the predicate have to be made from it
  // beforehand.
  FetchAnswer one = fetch(std::move(store), predicate);
  ASSERT_TRUE(one.reminders);
  EXPECT_EQ(externalIdentifiers(*one.reminders), (std::vector<std::string>{"b1", "b2"}));

  FetchAnswer all = fetchAll(dir.path());
  ASSERT_TRUE(all.reminders);
  EXPECT_EQ(externalIdentifiers(*all.reminders), (std::vector<std::string>{"a1", "b1", "b2", "c1"}));
}

TEST(LinuxStoreFetch, ASearchLeavesOutOnlyWhatCannotMatch) {
  TempDir dir;
  writeFile(dir.path() / "l" / "a.ics", todo("uid-a", "DESCRIPTION:x\\nMARK\r\n"));
  // A fold, CRLF and a space, splits the marker: the raw bytes hold MA and RK apart, and only the
  // unfolded notes hold MARK.
  writeFile(dir.path() / "l" / "b.ics", todo("uid-b", "DESCRIPTION:x\\nMA\r\n RK\r\n"));
  writeFile(dir.path() / "l" / "c.ics", todo("uid-c", "DESCRIPTION:nothing here\r\n"));
  writeFile(dir.path() / "l" / "d.ics", todo("uid-d"));
  writeFile(dir.path() / "l" / "e.ics", todo("uid-e", "DESCRIPTION:caf\xC3\xA9\r\n"));
  writeFile(dir.path() / "l" / "f.ics", todo("uid-f"));
  // In the first row a and b carry the marker and d the identifier. e carries neither and is still
  // expected, since the filter may keep a file it does not rule out. With both texts empty nothing
  // can match, and e is left out too.
  const struct {
    SearchHint hint;
    std::vector<std::string> expected;
  } cases[] = {
      {{"uid-d", "MARK"}, {"uid-a", "uid-b", "uid-d", "uid-e"}},
      {{"f", ""}, {"uid-e", "uid-f"}},
      {{"", ""}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint.rawId + " / " + c.hint.marker);
    auto store = makeLinuxRemindersStore(dir.path());
    FetchAnswer answer;
    store->fetchRemindersForSearch(store->predicateForRemindersInCalendars(nullptr), c.hint,
                                   [&answer](const std::optional<ReminderList>& reminders) {
                                     ++answer.calls;
                                     answer.reminders = reminders;
                                   });
    // This resets the pointer and is not the store's own reset(), which does nothing. Destroying
    // the store joins its workers, so the callback has run and answer can be read without a lock;
    // the checks must stay after this line.
    store.reset();
    EXPECT_EQ(answer.calls, 1);
    ASSERT_TRUE(answer.reminders);
    EXPECT_EQ(externalIdentifiers(*answer.reminders), c.expected);
  }
}

TEST(LinuxStoreFetch, AnEmptyOrMissingStoreGivesAnEmptyList) {
  TempDir dir;
  fs::create_directories(dir.path() / "empty" / "list");
  // The first root has a list without files. The second cannot be opened and gives ENOENT, which a
  // fetch answers with an empty list, whereas other failures to open the root give no list at all.
  for (const fs::path& root : {dir.path() / "empty", dir.path() / "missing"}) {
    FetchAnswer answer = fetchAll(root);
    EXPECT_EQ(answer.calls, 1);
    ASSERT_TRUE(answer.reminders) << root;
    EXPECT_TRUE(answer.reminders->empty());
  }
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(LinuxStoreThreads, AnswersArriveOnceOnAnotherThread) {
  TempDir dir;
  writeFile(dir.path() / "l" / "1.ics", todo("one"));
  for (bool full : {true, false}) {
    // Both ways of asking end in answerAccess, so the same must hold for each.
    AccessAnswer access = askAccess(dir.path(), full);
    EXPECT_EQ(access.calls, 1);
    EXPECT_TRUE(access.granted);
    // A caller may block its own thread until the answer comes, which would hang if the answer
    // needed that thread.
    EXPECT_NE(access.thread, std::this_thread::get_id());
  }
  FetchAnswer answer = fetchAll(dir.path());
  EXPECT_EQ(answer.calls, 1);
  EXPECT_NE(answer.thread, std::this_thread::get_id());
  ASSERT_TRUE(answer.reminders);
  EXPECT_EQ(answer.reminders->size(), 1u);
}

// Runs the access request as an ordinary user when the tests run as root,
// for whom access(2) grants nearly everything.
int accessAsUser(const fs::path& root, bool fullAccess) {
  // The result is a number so that failures stay apart from answers: 1 is granted, 0 refused, 2
  // means the child could not change its user, and 3 that it did not exit normally. Neither 2 nor
  // 3 equals an expected value, so both fail the test.
  if (geteuid() != 0) return askAccess(root, fullAccess).granted ? 1 : 0;
  // Giving up root cannot be undone within a process, so a child does it and the tests after this
  // one keep their rights.
  pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // The group goes first: once the user is changed, the process may no longer change its group.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    // _exit leaves out the exit handlers and buffered output that the child copied from the test
    // process, so nothing is printed or cleaned up twice.
    _exit(askAccess(root, fullAccess).granted ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

TEST(LinuxStoreAccess, GrantedForAUsableOrMissingRootOnly) {
  TempDir dir;
  // Let the other user through to what the cases set up.
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path& base = dir.path();
  fs::create_directories(base / "usable");
  fs::permissions(base / "usable", fs::perms(0777));
  fs::create_directories(base / "read-only");
  // 0555 lacks the write bit, and 0666 below lacks the search bit. accessGranted asks for reading,
  // writing and searching together, so one missing bit is enough to refuse.
  fs::permissions(base / "read-only", fs::perms(0555));
  fs::create_directories(base / "unsearchable");
  fs::permissions(base / "unsearchable", fs::perms(0666));
  writeFile(base / "file", "");
  // With all permission bits set, only the check for a directory can refuse this root.
  fs::permissions(base / "file", fs::perms(0777));
  // The root itself may be a link, unlike a list or an item: stat follows it and judges the
  // directory behind it.
  fs::create_symlink(base / "usable", base / "link-to-usable");
  // lstat finds the link itself, so this root does not count as missing; stat then fails to follow
  // it, and access is refused.
  fs::create_symlink(base / "nowhere", base / "dangling");

  // file/below makes lstat fail with ENOTDIR, because its parent is a plain file. That counts as
  // missing, just as ENOENT does, and so access is granted.
  const struct {
    const char* root;
    int granted;
  } cases[] = {
      {"usable", 1},    {"link-to-usable", 1}, {"missing", 1}, {"file/below", 1},
      {"read-only", 0}, {"unsearchable", 0},   {"file", 0},    {"dangling", 0},
  };
  for (const auto& c : cases) {
    for (bool full : {true, false}) {
      EXPECT_EQ(accessAsUser(base / c.root, full), c.granted) << c.root << (full ? " (full)" : " (type 1)");
    }
  }
  EXPECT_FALSE(fs::exists(base / "missing")) << "asking creates nothing";
}

TEST(LinuxStoreAccess, RefusedWhenThereIsNoStoreLocation) {
  for (bool full : {true, false}) {
    // No root becomes an empty path inside the store, which accessGranted refuses before it
    // touches the file system. The refusal must still arrive, and only once.
    AccessAnswer answer = askAccess(std::nullopt, full);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.granted) << (full ? "full" : "type 1");
  }
}

}  // namespace
}  // namespace linkstamp::testing
