// The Linux store's saves under other writers: another program's change
// that lands between a save's last check and its replacement, or right after
// the replacement, is never overwritten, and the save then says it failed.
// The interference runs from the save's own test seam (save_hook_linux.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "program_test_support_linux.h"
#include "save_hook_linux.h"
#include "store_test_support_linux.h"

namespace linkstamp::testing {
namespace {

const std::string kOriginal = todo("t", "DESCRIPTION:the user's note\r\n");
const std::string kTheirs = todo("t", "DESCRIPTION:the user's edit\r\n");
const std::string kMine = "https://example.com/mine";

class StoreWriters : public ::testing::Test {
 protected:
  fs::path list() const { return dir.path() / "list"; }
  fs::path item() const { return list() / "item.ics"; }
  void SetUp() override {
    writeFile(item(), kOriginal);
    fs::create_directories(dir.path() / "other");
  }
  // The reminder, read, with the link set: what a run holds before it saves.
  std::shared_ptr<CalendarItem> readWithLink(RemindersStore& store, const std::string& link) {
    auto found = store.calendarItemWithIdentifier("item");
    if (!found || !found->asReminder()) throw std::runtime_error("no reminder");
    found->asReminder()->setURL(TextLink(link));
    return found;
  }
  TempDir dir;
};

void writeInPlace(const fs::path& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// What a task client does to save: a new file renamed over the item.
void saveAtomically(const fs::path& path, const std::string& bytes) {
  fs::path temp = path.parent_path() / ".client-save.tmp";
  writeFile(temp, bytes);
  fs::rename(temp, path);
}

struct WriterCase {
  const char* name;
  SaveStep step;  // when the other writer steps in
  // Run at every step, so that a row may prepare at an earlier one.
  std::function<void(SaveStep, const fs::path& root)> interfere;
  Tree after;  // the whole store afterwards, relative to the root
};

void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

class OtherWriter : public StoreWriters, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(OtherWriter, TheSaveIsRefusedAndTheirChangeStaysByteForByte) {
  const WriterCase& c = GetParam();
  auto store = makeLinuxRemindersStore(dir.path());
  auto found = readWithLink(*store, kMine);
  bool steppedIn = false;
  bool saved = false;
  {
    ScopedSaveHook hook([&](SaveStep step) {
      c.interfere(step, dir.path());
      steppedIn = steppedIn || step == c.step;
    });
    saved = store->saveReminder(*found->asReminder(), true);
  }
  ASSERT_TRUE(steppedIn) << "the save never reached the step";
  EXPECT_FALSE(saved);
  EXPECT_EQ(snapshot(dir.path()), c.after) << "their change is not exactly what is stored, or a file was left";
}

int descriptorOpenedEarly = -1;

INSTANTIATE_TEST_SUITE_P(StoreWriters, OtherWriter,
                         ::testing::Values(
                             // Between the save's last check and its replacement.
                             WriterCase{"AtomicSaveBeforeTheSwap",
                                        SaveStep::kReplacing,
                                        [](SaveStep s, const fs::path& root) {
                                          if (s == SaveStep::kReplacing)
                                            saveAtomically(root / "list" / "item.ics", kTheirs);
                                        },
                                        {{"list", "<dir>"}, {"list/item.ics", kTheirs}, {"other", "<dir>"}}},
                             WriterCase{"InPlaceWriteBeforeTheSwap",
                                        SaveStep::kReplacing,
                                        [](SaveStep s, const fs::path& root) {
                                          if (s == SaveStep::kReplacing)
                                            writeInPlace(root / "list" / "item.ics", kTheirs);
                                        },
                                        {{"list", "<dir>"}, {"list/item.ics", kTheirs}, {"other", "<dir>"}}},
                             WriterCase{"DeletionBeforeTheSwap",
                                        SaveStep::kReplacing,
                                        [](SaveStep s, const fs::path& root) {
                                          if (s == SaveStep::kReplacing) fs::remove(root / "list" / "item.ics");
                                        },
                                        {{"list", "<dir>"}, {"other", "<dir>"}}},
                             WriterCase{"MoveToAnotherListBeforeTheSwap",
                                        SaveStep::kReplacing,
                                        [](SaveStep s, const fs::path& root) {
                                          if (s == SaveStep::kReplacing)
                                            fs::rename(root / "list" / "item.ics", root / "other" / "item.ics");
                                        },
                                        {{"list", "<dir>"}, {"other", "<dir>"}, {"other/item.ics", kOriginal}}},
                             // Right after the swap, before the save has looked at what came out.
                             WriterCase{"AtomicSaveAfterTheSwap",
                                        SaveStep::kSwapped,
                                        [](SaveStep s, const fs::path& root) {
                                          if (s == SaveStep::kSwapped)
                                            saveAtomically(root / "list" / "item.ics", kTheirs);
                                        },
                                        {{"list", "<dir>"}, {"list/item.ics", kTheirs}, {"other", "<dir>"}}},
                             WriterCase{"InPlaceWriteIntoTheNewFile",
                                        SaveStep::kSwapped,
                                        [](SaveStep s, const fs::path& root) {
                                          if (s == SaveStep::kSwapped)
                                            writeInPlace(root / "list" / "item.ics", kTheirs);
                                        },
                                        {{"list", "<dir>"}, {"list/item.ics", kTheirs}, {"other", "<dir>"}}},
                             // A program that opened the file before the swap writes after it.
                             WriterCase{"InPlaceWriteThroughAnEarlierDescriptor",
                                        SaveStep::kSwapped,
                                        [](SaveStep s, const fs::path& root) {
                                          if (s == SaveStep::kReplacing) {
                                            descriptorOpenedEarly =
                                                open((root / "list" / "item.ics").c_str(), O_WRONLY | O_CLOEXEC);
                                          }
                                          if (s == SaveStep::kSwapped) {
                                            ASSERT_EQ(ftruncate(descriptorOpenedEarly, 0), 0);
                                            ASSERT_EQ(pwrite(descriptorOpenedEarly, kTheirs.data(), kTheirs.size(), 0),
                                                      static_cast<ssize_t>(kTheirs.size()));
                                            close(descriptorOpenedEarly);
                                          }
                                        },
                                        {{"list", "<dir>"}, {"list/item.ics", kTheirs}, {"other", "<dir>"}}},
                             WriterCase{"DeletionAfterTheSwap",
                                        SaveStep::kSwapped,
                                        [](SaveStep s, const fs::path& root) {
                                          if (s == SaveStep::kSwapped) fs::remove(root / "list" / "item.ics");
                                        },
                                        {{"list", "<dir>"}, {"other", "<dir>"}}}),
                         [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// Two saves of linkstamp's in one list: the second waits for the first's
// lock, then finds the file changed and is refused; the first one's link
// stays. Each save runs on its own store, as two runs would.
TEST_F(StoreWriters, ASecondSaveWaitsForTheFirstAndIsRefused) {
  auto firstStore = makeLinuxRemindersStore(dir.path());
  auto secondStore = makeLinuxRemindersStore(dir.path());
  auto first = readWithLink(*firstStore, "https://example.com/first");
  auto second = readWithLink(*secondStore, "https://example.com/second");

  std::mutex mutex;
  std::condition_variable changed;
  bool secondWaiting = false;
  bool secondDone = false;
  bool secondSaved = true;
  std::thread secondRun;
  bool firstSaved = false;
  {
    ScopedSaveHook hook([&](SaveStep step) {
      if (step != SaveStep::kReplacing) return;
      // Between the first save's check and its replacement, start the second.
      secondRun = std::thread([&] {
        ScopedSaveHook secondHook([&](SaveStep s) {
          if (s != SaveStep::kWaitingForLock) return;
          std::lock_guard lock(mutex);
          secondWaiting = true;
          changed.notify_all();
        });
        bool saved = secondStore->saveReminder(*second->asReminder(), true);
        std::lock_guard lock(mutex);
        secondSaved = saved;
        secondDone = true;
        changed.notify_all();
      });
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return secondWaiting || secondDone; });
    });
    firstSaved = firstStore->saveReminder(*first->asReminder(), true);
  }
  secondRun.join();
  EXPECT_TRUE(firstSaved);
  EXPECT_FALSE(secondSaved);
  EXPECT_EQ(snapshot(dir.path()),
            (Tree{{"list", "<dir>"},
                  {"list/item.ics", todo("t", "DESCRIPTION:the user's note\r\nURL:https://example.com/first\r\n")},
                  {"other", "<dir>"}}));
}

// The same, the other way round: a second run's whole save lands after this
// run read the reminder; this one is refused and the other link stays.
TEST_F(StoreWriters, ASaveAfterAnotherRunsSaveIsRefused) {
  auto mineStore = makeLinuxRemindersStore(dir.path());
  auto mine = readWithLink(*mineStore, kMine);
  auto otherStore = makeLinuxRemindersStore(dir.path());
  ASSERT_TRUE(otherStore->saveReminder(*readWithLink(*otherStore, "https://example.com/other")->asReminder(), true));
  const std::string theirs = readFile(item());
  EXPECT_FALSE(mineStore->saveReminder(*mine->asReminder(), true));
  EXPECT_EQ(snapshot(dir.path()), (Tree{{"list", "<dir>"}, {"list/item.ics", theirs}, {"other", "<dir>"}}));
}

// A save finds nothing left to do when the file already carries exactly its
// link: it writes nothing (the same file stays) and succeeds.
TEST_F(StoreWriters, AFileAlreadyCarryingTheLinkIsASaveWithNothingToDo) {
  const std::string carrying = todo("t", "DESCRIPTION:the user's note\r\nURL:" + kMine + "\r\n");
  const struct {
    const char* what;
    std::string read;    // the file when the run read it
    std::string atSave;  // the file when the save comes
  } cases[] = {
      {"carried it when read", carrying, carrying},
      {"another run wrote it since", kOriginal, carrying},
      {"a line that is no content line elsewhere", todo("t", "no content line\r\nURL:" + kMine + "\r\n"),
       todo("t", "no content line\r\nURL:" + kMine + "\r\n")},
      {"read-only, already carrying it", carrying, carrying},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(item(), c.read);
    fs::permissions(item(), fs::perms(0644));
    auto store = makeLinuxRemindersStore(dir.path());
    auto found = readWithLink(*store, kMine);
    writeFile(item(), c.atSave);
    if (std::string(c.what).starts_with("read-only")) fs::permissions(item(), fs::perms(0444));
    struct stat before {};
    ASSERT_EQ(stat(item().c_str(), &before), 0);
    EXPECT_TRUE(store->saveReminder(*found->asReminder(), true));
    struct stat after {};
    ASSERT_EQ(stat(item().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was written anew";
    EXPECT_EQ(readFile(item()), c.atSave);
    EXPECT_EQ(entriesOf(list()), std::vector<std::string>{"item.ics"});
  }
  // Any other difference is still a refusal.
  writeFile(item(), kOriginal);
  fs::permissions(item(), fs::perms(0644));
  auto store = makeLinuxRemindersStore(dir.path());
  auto found = readWithLink(*store, kMine);
  const std::string otherLink = todo("t", "DESCRIPTION:the user's note\r\nURL:" + kMine + "/\r\n");
  writeFile(item(), otherLink);
  EXPECT_FALSE(store->saveReminder(*found->asReminder(), true));
  EXPECT_EQ(readFile(item()), otherLink);
}

// What a killed save left at the item's temporary name: removed by the next
// save when it differs from the item in the link alone, otherwise moved
// aside for the user; the save goes ahead either way.
TEST_F(StoreWriters, TheNextSaveClearsWhatAKilledSaveLeft) {
  const fs::path left = list() / ".item.ics.linkstamp.tmp";
  const std::string otherEdit = todo("t", "DESCRIPTION:an edit seen nowhere else\r\n");
  const struct {
    const char* what;
    std::string leftover;
    bool kept;
  } cases[] = {
      {"its new file, never put in place", todo("t", "DESCRIPTION:the user's note\r\nURL:https://e.com/x\r\n"), false},
      {"the file it took out", kOriginal, false},
      {"a file holding another change", otherEdit, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(list());
    writeFile(item(), kOriginal);
    writeFile(left, c.leftover);
    struct stat leftStat {};
    ASSERT_EQ(stat(left.c_str(), &leftStat), 0);
    auto store = makeLinuxRemindersStore(dir.path());
    ASSERT_TRUE(store->saveReminder(*readWithLink(*store, kMine)->asReminder(), true));
    EXPECT_EQ(readFile(item()), todo("t", "DESCRIPTION:the user's note\r\nURL:" + kMine + "\r\n"));
    std::vector<std::string> expected{"item.ics"};
    if (c.kept) {
      char aside[64];
      std::snprintf(aside, sizeof aside, ".linkstamp-kept-%llx.tmp", static_cast<unsigned long long>(leftStat.st_ino));
      expected.insert(expected.begin(), aside);
      EXPECT_EQ(readFile(list() / aside), c.leftover);
    }
    EXPECT_EQ(entriesOf(list()), expected);
  }
}

// Renaming over a file ignores its own permissions, so a save looks at them
// itself: an item its owner made read-only is left exactly as it is.
TEST_F(StoreWriters, AnItemItsOwnerMadeReadOnlyIsRefused) {
  const struct {
    unsigned mode;
    bool saved;
  } cases[] = {{0444, false}, {0400, false}, {0464, false}, {0555, false},
               {0644, true},  {0600, true},  {0640, true},  {0755, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    writeFile(item(), kOriginal);
    fs::permissions(item(), fs::perms(c.mode));
    auto store = makeLinuxRemindersStore(dir.path());
    auto found = readWithLink(*store, kMine);
    EXPECT_EQ(store->saveReminder(*found->asReminder(), true), c.saved);
    struct stat st {};
    ASSERT_EQ(stat(item().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << "the mode is kept either way";
    EXPECT_EQ(readFile(item()) == kOriginal, !c.saved);
    EXPECT_EQ(entriesOf(list()), std::vector<std::string>{"item.ics"});
    fs::permissions(item(), fs::perms(0644));
  }
}

}  // namespace
}  // namespace linkstamp::testing
