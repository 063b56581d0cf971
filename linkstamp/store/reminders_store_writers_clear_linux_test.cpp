// A clearing save under other writers, held to what a save of a link is
// held to: another program's change that lands around the swap is never
// overwritten, the save then says it failed, and its lock wait is bounded.
// The interference runs from the save's own test seam (save_hook_linux.h).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <thread>

#include "program_test_support_linux.h"
#include "save_hook_linux.h"
#include "store_test_support_linux.h"
#include "unique_fd_linux.h"

namespace linkstamp::testing {
namespace {

const std::string kMine = "https://example.com/mine";
const std::string kWithLink = todo("t", "DESCRIPTION:the user's note\r\nURL:" + kMine + "\r\n");
const std::string kCleared = todo("t", "DESCRIPTION:the user's note\r\n");
// Their edits keep the link, so that none of them reads as a clearing
// already done.
const std::string kTheirs = todo("t", "DESCRIPTION:the user's edit\r\nURL:" + kMine + "\r\n");
const std::string kTheirsAgain = todo("t", "DESCRIPTION:the user's second edit\r\nURL:" + kMine + "\r\n");
// What a client saves when it read the item while the cleared file stood.
const std::string kBuiltOnTheNewFile = todo("t", "DESCRIPTION:the user's second edit\r\n");

fs::path itemIn(const fs::path& root) { return root / "list" / "item.ics"; }

class ClearingWriters : public ::testing::Test {
 protected:
  fs::path list() const { return dir.path() / "list"; }
  void SetUp() override {
    writeFile(itemIn(dir.path()), kWithLink);
    fs::create_directories(dir.path() / "other");
  }
  // The reminder, read, with its link taken off: what a run holds before it saves.
  static std::shared_ptr<CalendarItem> readCleared(RemindersStore& store) {
    auto found = store.calendarItemWithIdentifier("item");
    if (!found || !found->asReminder()) throw std::runtime_error("no reminder");
    found->asReminder()->clearURL();
    return found;
  }
  Tree only(const std::string& itemBytes) const {
    return {{"list", "<dir>"}, {"list/item.ics", itemBytes}, {"other", "<dir>"}};
  }
  TempDir dir;
};

struct ClearCase {
  const char* name;
  // Run at every step, so that a row may prepare at an earlier one.
  std::function<void(SaveStep, const fs::path& root)> interfere;
  SaveStep step;
  Tree after;
};

int descriptorOpenedEarly = -1;

TEST_F(ClearingWriters, TheSaveIsRefusedAndTheirChangeStaysByteForByte) {
  const Tree theirs = {{"list", "<dir>"}, {"list/item.ics", kTheirs}, {"other", "<dir>"}};
  const ClearCase cases[] = {
      {"atomic save before the swap",
       [](SaveStep s, const fs::path& root) {
         if (s == SaveStep::kReplacing) saveAtomically(itemIn(root), kTheirs);
       },
       SaveStep::kReplacing, theirs},
      {"in-place write before the swap",
       [](SaveStep s, const fs::path& root) {
         if (s == SaveStep::kReplacing) writeInPlace(itemIn(root), kTheirs);
       },
       SaveStep::kReplacing, theirs},
      {"deletion before the swap",
       [](SaveStep s, const fs::path& root) {
         if (s == SaveStep::kReplacing) fs::remove(itemIn(root));
       },
       SaveStep::kReplacing,
       {{"list", "<dir>"}, {"other", "<dir>"}}},
      {"move to another list before the swap",
       [](SaveStep s, const fs::path& root) {
         if (s == SaveStep::kReplacing) fs::rename(itemIn(root), root / "other" / "item.ics");
       },
       SaveStep::kReplacing,
       {{"list", "<dir>"}, {"other", "<dir>"}, {"other/item.ics", kWithLink}}},
      {"atomic save after the swap",
       [](SaveStep s, const fs::path& root) {
         if (s == SaveStep::kSwapped) saveAtomically(itemIn(root), kTheirs);
       },
       SaveStep::kSwapped, theirs},
      {"in-place write into the new file",
       [](SaveStep s, const fs::path& root) {
         if (s == SaveStep::kSwapped) writeInPlace(itemIn(root), kTheirs);
       },
       SaveStep::kSwapped, theirs},
      {"in-place write through a descriptor opened before the swap",
       [](SaveStep s, const fs::path& root) {
         if (s == SaveStep::kReplacing) descriptorOpenedEarly = open(itemIn(root).c_str(), O_WRONLY | O_CLOEXEC);
         if (s == SaveStep::kSwapped) {
           ASSERT_EQ(ftruncate(descriptorOpenedEarly, 0), 0);
           ASSERT_EQ(pwrite(descriptorOpenedEarly, kTheirs.data(), kTheirs.size(), 0),
                     static_cast<ssize_t>(kTheirs.size()));
           close(descriptorOpenedEarly);
         }
       },
       SaveStep::kSwapped, theirs},
      {"in-place write into the new file before it goes back",
       [](SaveStep s, const fs::path& root) {
         if (s == SaveStep::kReplacing) saveAtomically(itemIn(root), kTheirs);
         if (s == SaveStep::kSwapped) writeInPlace(itemIn(root), kTheirsAgain);
       },
       SaveStep::kSwapped,
       {{"list", "<dir>"},
        {"list/.item.ics.linkstamp.tmp", kTheirsAgain},
        {"list/item.ics", kTheirs},
        {"other", "<dir>"}}},
      // The swap is undone and the save refused, though the file then
      // carries no link.
      {"client saving twice around the swap",
       [](SaveStep s, const fs::path& root) {
         if (s == SaveStep::kReplacing) saveAtomically(itemIn(root), kTheirs);
         if (s == SaveStep::kSwapped) saveAtomically(itemIn(root), kBuiltOnTheNewFile);
       },
       SaveStep::kSwapped,
       {{"list", "<dir>"},
        {"list/.item.ics.linkstamp.tmp", kTheirs},
        {"list/item.ics", kBuiltOnTheNewFile},
        {"other", "<dir>"}}},
      {"deletion after the swap",
       [](SaveStep s, const fs::path& root) {
         if (s == SaveStep::kSwapped) fs::remove(itemIn(root));
       },
       SaveStep::kSwapped,
       {{"list", "<dir>"}, {"other", "<dir>"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(list());
    fs::remove_all(dir.path() / "other");
    fs::create_directories(dir.path() / "other");
    writeFile(itemIn(dir.path()), kWithLink);
    auto store = makeLinuxRemindersStore(dir.path());
    auto found = readCleared(*store);
    bool steppedIn = false;
    bool saved = true;
    {
      ScopedSaveHook hook([&](SaveStep step) {
        c.interfere(step, dir.path());
        steppedIn = steppedIn || step == c.step;
      });
      saved = store->saveReminder(*found->asReminder(), true);
    }
    ASSERT_TRUE(steppedIn) << "the save never reached the step";
    EXPECT_FALSE(saved);
    EXPECT_EQ(snapshot(dir.path()), c.after);
  }
}

// A stamp's save and a clearing in one list take turns: the clearing waits
// for the lock, then finds the file changed and is refused.
TEST_F(ClearingWriters, AClearingAfterAnotherRunsSaveIsRefused) {
  auto clearing = makeLinuxRemindersStore(dir.path());
  auto cleared = readCleared(*clearing);
  auto stamping = makeLinuxRemindersStore(dir.path());
  auto stamped = stamping->calendarItemWithIdentifier("item");
  stamped->asReminder()->setURL(TextLink("https://example.com/other"));
  ASSERT_TRUE(stamping->saveReminder(*stamped->asReminder(), true));
  const std::string theirs = readFile(itemIn(dir.path()));
  EXPECT_FALSE(clearing->saveReminder(*cleared->asReminder(), true));
  EXPECT_EQ(snapshot(dir.path()), only(theirs));
}

// What a killed clearing left at the temporary name differs from the item
// in the link alone and goes; anything else is kept for the user.
TEST_F(ClearingWriters, TheNextSaveClearsWhatAKilledClearingLeft) {
  const fs::path left = list() / ".item.ics.linkstamp.tmp";
  // The link before the notes: a link added back would go elsewhere, so
  // only taking it out tells the two files apart.
  const std::string linkFirst = todo("t", "URL:" + kMine + "\r\nDESCRIPTION:the user's note\r\n");
  const struct {
    const char* what;
    std::string item;      // in place when the next clearing comes
    std::string leftover;  // at the temporary name
    bool kept;
  } cases[] = {
      {"its new file, never put in place", linkFirst, kCleared, false},
      {"the file it took out", kCleared, linkFirst, false},
      {"a file holding another change", linkFirst, todo("t", "DESCRIPTION:an edit seen nowhere else\r\n"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(list());
    writeFile(itemIn(dir.path()), c.item);
    writeFile(left, c.leftover);
    auto store = makeLinuxRemindersStore(dir.path());
    auto found = store->calendarItemWithIdentifier("item");
    found->asReminder()->clearURL();
    ASSERT_TRUE(store->saveReminder(*found->asReminder(), true));
    EXPECT_EQ(readFile(itemIn(dir.path())), kCleared);
    std::vector<std::string> expected{"item.ics"};
    if (c.kept) {
      expected.insert(expected.begin(), ".item.ics.linkstamp-kept-1.tmp");
      EXPECT_EQ(readFile(list() / ".item.ics.linkstamp-kept-1.tmp"), c.leftover);
    }
    EXPECT_EQ(entriesOf(list()), expected);
  }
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

TEST_F(ClearingWriters, AClearingWaitsForTheListsLockNoLongerThanItsLimit) {
  SteppingClock clock(Seconds(5.0));
  auto store = makeLinuxRemindersStore(dir.path(), SaveLockWait{&clock, Seconds(25.0)});
  auto found = readCleared(*store);
  UniqueFd holder(open(list().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);
  // On a thread, so that a save that never gives up fails the test rather
  // than hanging it: the lock is let go after a while in that case.
  std::promise<bool> result;
  std::thread save([&] { result.set_value(store->saveReminder(*found->asReminder(), true)); });
  std::future<bool> done = result.get_future();
  const bool gaveUp = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  flock(holder.get(), LOCK_UN);
  save.join();
  ASSERT_TRUE(gaveUp) << "the clearing waited past its limit";
  EXPECT_FALSE(done.get());
  EXPECT_TRUE(store->saveTimedOut());
  EXPECT_GE(clock.t, Seconds(25.0));
  EXPECT_EQ(snapshot(dir.path()), only(kWithLink));
  // Given its turn, the same clearing goes ahead.
  EXPECT_TRUE(store->saveReminder(*found->asReminder(), true));
  EXPECT_FALSE(store->saveTimedOut());
  EXPECT_EQ(snapshot(dir.path()), only(kCleared));
}

// The writing part runs inside the store's runner (which holds off the
// process's end), and only it: a wait for the lock does not.
TEST_F(ClearingWriters, TheWritingRunsInsideTheRunner) {
  int runs = 0;
  auto store = makeLinuxRemindersStore(dir.path(), {}, [&](const std::function<bool()>& write) {
    ++runs;
    return write();
  });
  auto found = readCleared(*store);
  EXPECT_TRUE(store->saveReminder(*found->asReminder(), true));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(snapshot(dir.path()), only(kCleared));
}

}  // namespace
}  // namespace linkstamp::testing
