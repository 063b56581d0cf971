// The Linux store's saves under other writers: another program's change
// that lands between a save's last check and its replacement, or right after
// the replacement, is never overwritten, and the save then says it failed.
// The interference runs from the save's own test seam (save_hook_linux.h).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "program_test_support_linux.h"
#include "save_hook_linux.h"
#include "store_test_support_linux.h"
#include "unique_fd_linux.h"

namespace linkstamp::testing {
namespace {

const std::string kOriginal = todo("t", "DESCRIPTION:the user's note\r\n");
const std::string kTheirs = todo("t", "DESCRIPTION:the user's edit\r\n");
const std::string kMine = "https://example.com/mine";
const std::string kTheirsAgain = todo("t", "DESCRIPTION:the user's second edit\r\n");

// What a client saves when it read the item while the new file stood in
// place and changed the note.
std::string builtOnTheNewFile() { return todo("t", "DESCRIPTION:the user's second edit\r\nURL:" + kMine + "\r\n"); }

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
                             // Another program's save lands right before the swap, so the
                             // swap is undone; meanwhile a program writes into the new file
                             // in place: that write is kept, not removed with the new file.
                             WriterCase{"InPlaceWriteIntoTheNewFileBeforeItGoesBack",
                                        SaveStep::kSwapped,
                                        [](SaveStep s, const fs::path& root) {
                                          if (s == SaveStep::kReplacing)
                                            saveAtomically(root / "list" / "item.ics", kTheirs);
                                          if (s == SaveStep::kSwapped)
                                            writeInPlace(root / "list" / "item.ics", kTheirsAgain);
                                        },
                                        {{"list", "<dir>"},
                                         {"list/.item.ics.linkstamp.tmp", kTheirsAgain},
                                         {"list/item.ics", kTheirs},
                                         {"other", "<dir>"}}},
                             // A client saves twice: the first save lands right before the
                             // swap, the second reads the new content while it stands and
                             // builds on it. The swap is undone, and the save is refused
                             // though the file then carries its link.
                             WriterCase{"ClientSavingTwiceAroundTheSwap",
                                        SaveStep::kSwapped,
                                        [](SaveStep s, const fs::path& root) {
                                          const fs::path item = root / "list" / "item.ics";
                                          if (s == SaveStep::kReplacing) saveAtomically(item, kTheirs);
                                          if (s == SaveStep::kSwapped) saveAtomically(item, builtOnTheNewFile());
                                        },
                                        {{"list", "<dir>"},
                                         {"list/.item.ics.linkstamp.tmp", kTheirs},
                                         {"list/item.ics", builtOnTheNewFile()},
                                         {"other", "<dir>"}}},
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

// The final check comes before the directory is flushed, so that a move of
// the item while the flush runs finds the save already judged: it answers
// success, and the item carries the link where it went.
TEST_F(StoreWriters, AMoveWhileTheDirectoryIsFlushedFindsTheSaveDone) {
  auto store = makeLinuxRemindersStore(dir.path());
  auto found = readWithLink(*store, kMine);
  bool flushed = false;
  bool saved = false;
  {
    ScopedSaveHook hook([&](SaveStep step) {
      if (step != SaveStep::kFlushing) return;
      flushed = true;
      fs::rename(item(), dir.path() / "other" / "item.ics");
    });
    saved = store->saveReminder(*found->asReminder(), true);
  }
  ASSERT_TRUE(flushed);
  EXPECT_TRUE(saved);
  EXPECT_EQ(snapshot(dir.path()),
            (Tree{{"list", "<dir>"},
                  {"other", "<dir>"},
                  {"other/item.ics", todo("t", "DESCRIPTION:the user's note\r\nURL:" + kMine + "\r\n")}}));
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
      expected.insert(expected.begin(), ".item.ics.linkstamp-kept-1.tmp");
      EXPECT_EQ(readFile(list() / ".item.ics.linkstamp-kept-1.tmp"), c.leftover);
    }
    EXPECT_EQ(entriesOf(list()), expected);
  }
}

// No leftover and no file of someone else's at a name a save would use
// blocks the save: the next kept name up is taken, and only the newest few
// kept files stay.
TEST_F(StoreWriters, NoFileInTheWayBlocksASave) {
  const std::string leftover = todo("t", "DESCRIPTION:an edit seen nowhere else\r\n");
  const std::string users = "the user's own file\n";
  const std::string saved = todo("t", "DESCRIPTION:the user's note\r\nURL:" + kMine + "\r\n");
  // Kept names as an earlier version chose them, from the leftover's inode,
  // which a file system gives out again once the file it named is gone.
  auto byInode = [](const fs::path& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) throw std::runtime_error("stat");
    char name[64];
    std::snprintf(name, sizeof name, ".linkstamp-kept-%llx.tmp", static_cast<unsigned long long>(st.st_ino));
    return std::string(name);
  };
  const struct {
    const char* what;
    Tree before;  // besides the item and the leftover at the temporary name
    Tree after;   // besides the saved item
    bool byInode;
  } cases[] = {
      {"a kept name taken by the user's own file",
       {{".item.ics.linkstamp-kept-1.tmp", users}},
       {{".item.ics.linkstamp-kept-1.tmp", users}, {".item.ics.linkstamp-kept-2.tmp", leftover}},
       true},
      {"kept files beyond the newest few",
       {{".item.ics.linkstamp-kept-1.tmp", "1"},
        {".item.ics.linkstamp-kept-2.tmp", "2"},
        {".item.ics.linkstamp-kept-7.tmp", "7"},
        {".other.ics.linkstamp-kept-1.tmp", "another item's"}},
       {{".item.ics.linkstamp-kept-2.tmp", "2"},
        {".item.ics.linkstamp-kept-7.tmp", "7"},
        {".item.ics.linkstamp-kept-8.tmp", leftover},
        {".other.ics.linkstamp-kept-1.tmp", "another item's"}},
       false},
      {"what a save under another name left",
       {{".item.ics.linkstamp-3.tmp", leftover}},
       {{".item.ics.linkstamp-kept-1.tmp", leftover}, {".item.ics.linkstamp-kept-2.tmp", leftover}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(list());
    writeFile(item(), kOriginal);
    writeFile(list() / ".item.ics.linkstamp.tmp", leftover);
    Tree before = c.before;
    Tree after = c.after;
    if (c.byInode) {
      const std::string name = byInode(list() / ".item.ics.linkstamp.tmp");
      before[name] = users;
      after[name] = users;
    }
    for (const auto& [name, bytes] : before) writeFile(list() / name, bytes);
    auto store = makeLinuxRemindersStore(dir.path());
    EXPECT_TRUE(store->saveReminder(*readWithLink(*store, kMine)->asReminder(), true));
    after["item.ics"] = saved;
    Tree listed;
    for (const auto& [name, bytes] : snapshot(list())) listed[name] = bytes;
    EXPECT_EQ(listed, after);
  }
}

// In a list that users share (mode 1777), another user's file at the
// item's temporary name can be neither removed nor moved by this one: the
// save goes ahead under another name. Needs root, to be two users.
TEST_F(StoreWriters, AnotherUsersFileAtTheTemporaryNameInASharedList) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  constexpr uid_t kStranger = 64001, kUser = 64002;
  fs::permissions(dir.path(), fs::perms(0755));  // made for root alone
  fs::permissions(list(), fs::perms(01777));
  const fs::path theirs = list() / ".item.ics.linkstamp.tmp";
  writeFile(theirs, "another user's file\n");
  ASSERT_EQ(chown(theirs.c_str(), kStranger, kStranger), 0);
  ASSERT_EQ(chown(item().c_str(), kUser, kUser), 0);
  // The save runs in a child that is the user.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = false;
    if (setresgid(kUser, kUser, kUser) == 0 && setresuid(kUser, kUser, kUser) == 0) {
      auto store = makeLinuxRemindersStore(dir.path());
      auto found = store->calendarItemWithIdentifier("item");
      if (found && found->asReminder()) {
        found->asReminder()->setURL(TextLink(kMine));
        ok = store->saveReminder(*found->asReminder(), true);
      }
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed";
  EXPECT_EQ(snapshot(list()), (Tree{{".item.ics.linkstamp.tmp", "another user's file\n"},
                                    {"item.ics", todo("t", "DESCRIPTION:the user's note\r\nURL:" + kMine + "\r\n")}}));
}

// A clock that moves on by step at every reading, so that a wait on it
// runs out without any real limit passing.
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(Seconds step) : step_(step) {}
  Seconds now() const override { return t += step_; }
  mutable Seconds t{0.0};

 private:
  Seconds step_;
};

// Makes count saves of reminder while another holds the lock of the list at
// listPath throughout. The saves run on a thread, so that one that never
// gives up fails the test rather than hanging it: the lock is let go after
// a while in that case, and the answer is none.
std::optional<std::vector<bool>> savesUnderAHeldLock(RemindersStore& store, Reminder& reminder, int count,
                                                     const std::string& listPath) {
  UniqueFd holder(open(listPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (flock(holder.get(), LOCK_EX) != 0) return std::nullopt;
  std::promise<std::vector<bool>> result;
  std::thread saves([&] {
    std::vector<bool> saved(count);
    for (int i = 0; i < count; ++i) saved[i] = store.saveReminder(reminder, true);
    result.set_value(saved);
  });
  std::future<std::vector<bool>> done = result.get_future();
  const bool gaveUp = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  flock(holder.get(), LOCK_UN);
  saves.join();
  if (!gaveUp) return std::nullopt;
  return done.get();
}

// A save waits for its turn at most the limit it was given, timed on the
// clock it was given, and then gives up with the file unchanged. Here the
// lock is held throughout and the clock runs fast, so no real limit passes.
TEST_F(StoreWriters, ASaveWaitsForTheListsLockNoLongerThanItsLimit) {
  SteppingClock clock(Seconds(5.0));
  auto store = makeLinuxRemindersStore(dir.path(), SaveLockWait{&clock, Seconds(25.0)});
  auto found = readWithLink(*store, kMine);
  EXPECT_EQ(savesUnderAHeldLock(*store, *found->asReminder(), 1, list()), std::vector<bool>{false})
      << "the save waited past its limit";
  EXPECT_TRUE(store->saveTimedOut());
  EXPECT_GE(clock.t, Seconds(25.0));
  EXPECT_EQ(snapshot(dir.path()), (Tree{{"list", "<dir>"}, {"list/item.ics", kOriginal}, {"other", "<dir>"}}));
  // Given its turn, the same save goes ahead, and says it did not time out.
  EXPECT_TRUE(store->saveReminder(*found->asReminder(), true));
  EXPECT_FALSE(store->saveTimedOut());
}

// A batch of saves in a list whose lock is held throughout (a stopped run)
// waits no longer than one save: once a wait has run out, the saves after it
// that find the lock taken give up at once.
TEST_F(StoreWriters, UnderAHeldLockTheSavesOfOneStoreWaitOutTheLimitOnce) {
  SteppingClock clock(Seconds(1.0));
  auto store = makeLinuxRemindersStore(dir.path(), SaveLockWait{&clock, Seconds(25.0)});
  auto found = readWithLink(*store, kMine);
  EXPECT_EQ(savesUnderAHeldLock(*store, *found->asReminder(), 4, list()), std::vector<bool>(4, false))
      << "the saves waited past their limit";
  EXPECT_TRUE(store->saveTimedOut());
  // One limit and a few readings of the clock, not four limits.
  EXPECT_LT(clock.t, Seconds(35.0));
  EXPECT_EQ(snapshot(dir.path()), (Tree{{"list", "<dir>"}, {"list/item.ics", kOriginal}, {"other", "<dir>"}}));
  // A free lock is taken at once, with nothing left of the limit.
  EXPECT_TRUE(store->saveReminder(*found->asReminder(), true));
}

// A clock that moves on by step at every reading and, at the second reading
// of each wait it is armed for, lets go of the lock that holder holds: another
// writer's short turn, as another batch's save takes.
class TurnClock final : public Clock {
 public:
  TurnClock(Seconds step, int holder) : step_(step), holder_(holder) {}
  void arm() { readings_ = 0; }
  Seconds now() const override {
    if (++readings_ == 2) flock(holder_, LOCK_UN);
    return t += step_;
  }
  mutable Seconds t{0.0};

 private:
  Seconds step_;
  int holder_;
  mutable int readings_ = 0;
};

// Turns beside another batch are progress, not a writer that holds the list:
// ten saves that each wait 10 s for a turn all go ahead, though their waits
// add up to four times the limit.
TEST_F(StoreWriters, ManyShortTurnsForTheLockDoNotAddUpToARefusal) {
  UniqueFd holder(open(list().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  TurnClock clock(Seconds(10.0), holder.get());
  auto store = makeLinuxRemindersStore(dir.path(), SaveLockWait{&clock, Seconds(25.0)});
  auto found = readWithLink(*store, kMine);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);
    clock.arm();
    found->asReminder()->setURL(TextLink(kMine + "/" + std::to_string(i)));
    EXPECT_TRUE(store->saveReminder(*found->asReminder(), true));
    EXPECT_FALSE(store->saveTimedOut());
  }
  EXPECT_GE(clock.t, Seconds(100.0)) << "each save waited for its turn";
  EXPECT_EQ(readFile(item()), todo("t", "DESCRIPTION:the user's note\r\nURL:" + kMine + "/9\r\n"));
}

// The give-up-at-once rule belongs to the list whose wait ran out. A stopped
// writer holds "list" throughout, and a second writer takes short turns in
// "other": once a save in "list" has waited out its limit, the saves in
// "other" still wait for their turns and go ahead, while a later save in
// "list" still gives up at once.
TEST_F(StoreWriters, AListHeldThroughoutLeavesSavesInAnotherListWaitingTheirTurn) {
  const fs::path otherItem = dir.path() / "other" / "second.ics";
  writeFile(otherItem, todo("s"));
  UniqueFd otherHolder(open((dir.path() / "other").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  TurnClock clock(Seconds(1.0), otherHolder.get());
  auto store = makeLinuxRemindersStore(dir.path(), SaveLockWait{&clock, Seconds(25.0)});
  auto held = readWithLink(*store, kMine);
  auto second = store->calendarItemWithIdentifier("second");
  ASSERT_TRUE(second && second->asReminder());

  EXPECT_EQ(savesUnderAHeldLock(*store, *held->asReminder(), 1, list()), std::vector<bool>{false});
  ASSERT_TRUE(store->saveTimedOut());
  ASSERT_GE(clock.t, Seconds(25.0)) << "the first wait had the whole limit";

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(flock(otherHolder.get(), LOCK_EX), 0);
    clock.arm();
    second->asReminder()->setURL(TextLink(kMine + "/" + std::to_string(i)));
    EXPECT_TRUE(store->saveReminder(*second->asReminder(), true)) << "gave up in a list that was never held long";
    EXPECT_FALSE(store->saveTimedOut());
  }
  EXPECT_EQ(readFile(otherItem), todo("s", "URL:" + kMine + "/2\r\n"));

  const Seconds before = clock.t;
  EXPECT_EQ(savesUnderAHeldLock(*store, *held->asReminder(), 1, list()), std::vector<bool>{false});
  EXPECT_TRUE(store->saveTimedOut());
  EXPECT_LT(clock.t - before, Seconds(5.0)) << "the held list's save waited again";
  EXPECT_EQ(readFile(item()), kOriginal);
}

// Renaming over a file ignores its own permissions, so a save looks at them
// itself: an item its owner made read-only is left exactly as it is.
// The part of a save that the process holds its end off for is the writing
// alone, under the list's lock: a wait for the lock is not held off, so a
// helper whose host has gone ends even while it waits.
TEST_F(StoreWriters, OnlyTheWritingUnderTheLockRunsHeld) {
  SteppingClock clock(Seconds(5.0));
  int held = 0;
  bool lockTakenThen = false;
  auto store =
      makeLinuxRemindersStore(dir.path(), SaveLockWait{&clock, Seconds(25.0)}, [&](const std::function<bool()>& write) {
        ++held;
        UniqueFd other(open(list().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        lockTakenThen = flock(other.get(), LOCK_EX | LOCK_NB) != 0;
        return write();
      });
  auto found = readWithLink(*store, kMine);
  EXPECT_EQ(savesUnderAHeldLock(*store, *found->asReminder(), 1, list()), std::vector<bool>{false});
  EXPECT_EQ(held, 0) << "a save that never got the lock ran held";
  EXPECT_TRUE(store->saveReminder(*found->asReminder(), true));
  EXPECT_EQ(held, 1);
  EXPECT_TRUE(lockTakenThen) << "the held part ran without the list's lock";
  EXPECT_EQ(snapshot(dir.path()),
            (Tree{{"list", "<dir>"},
                  {"list/item.ics", todo("t", "DESCRIPTION:the user's note\r\nURL:" + kMine + "\r\n")},
                  {"other", "<dir>"}}));
}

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
