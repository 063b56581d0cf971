#include "store_watch_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "temp_files_test_support_linux.h"

namespace linkstamp {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// Generous for a loaded machine: the test asserts that news comes, not how
// soon (bench/linkstamp/watch_latency measures that).
constexpr Seconds kNewsWait{5.0};

struct Watched {
  TempDir temp;
  fs::path root = temp.path() / "data" / "reminders";
  SteadyClock clock;
  int input[2] = {-1, -1};
  std::unique_ptr<StoreChanges> changes;

  Watched() {
    if (pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  }
  ~Watched() {
    for (const int fd : input) {
      if (fd >= 0) close(fd);
    }
  }
  void start() {
    changes = watchLinuxStore(root, clock, input[0]);
    ASSERT_NE(changes, nullptr);
  }
  StoreNews next(Seconds within = kNewsWait) { return changes->waitUntil(clock.now() + within); }
  // What is pending now, with no wait.
  StoreNews now() { return changes->waitUntil(clock.now()); }
};

// Each step changes the tree, and the watch must report it; nothing is
// left pending after it is reported.
TEST(StoreWatchLinux, EveryKindOfChangeIsNews) {
  Watched w;
  fs::create_directories(w.root / "Inbox");
  w.start();
  const struct {
    const char* name;
    std::function<void(const fs::path&)> step;
  } steps[] = {
      {"an item added", [](const fs::path& root) { writeFile(root / "Inbox" / "a.ics", "one"); }},
      {"an item rewritten", [](const fs::path& root) { writeFile(root / "Inbox" / "a.ics", "two"); }},
      {"an item swapped in",
       [](const fs::path& root) {
         writeFile(root / "Inbox" / ".new", "three");
         fs::rename(root / "Inbox" / ".new", root / "Inbox" / "a.ics");
       }},
      {"an item removed", [](const fs::path& root) { fs::remove(root / "Inbox" / "a.ics"); }},
      {"a list added", [](const fs::path& root) { fs::create_directory(root / "Work"); }},
      {"an item in the new list", [](const fs::path& root) { writeFile(root / "Work" / "b.ics", "b"); }},
      {"a list renamed", [](const fs::path& root) { fs::rename(root / "Work", root / "Office"); }},
      {"an item in the renamed list", [](const fs::path& root) { writeFile(root / "Office" / "c.ics", "c"); }},
      {"an item removed from it", [](const fs::path& root) { fs::remove(root / "Office" / "b.ics"); }},
      {"a list removed", [](const fs::path& root) { fs::remove_all(root / "Office"); }},
      {"a list moved in from elsewhere",
       [](const fs::path& root) {
         writeFile(root.parent_path() / "Later" / "d.ics", "d");
         fs::rename(root.parent_path() / "Later", root / "Later");
       }},
      {"an item in the list moved in", [](const fs::path& root) { writeFile(root / "Later" / "e.ics", "e"); }},
  };
  for (const auto& s : steps) {
    s.step(w.root);
    EXPECT_EQ(w.next(), StoreNews::kChanged) << s.name;
    // Whatever else the step made the kernel report may come as one more
    // piece of news, but no more than that and nothing after it.
    while (w.next(Seconds{0.05}) == StoreNews::kChanged) {
    }
    EXPECT_EQ(w.now(), StoreNews::kQuiet) << s.name;
  }
}

TEST(StoreWatchLinux, AMissingRootIsWaitedForAndItsListsWatchedOnceItComes) {
  for (const bool dataMissingToo : {false, true}) {
    Watched w;
    if (!dataMissingToo) fs::create_directories(w.root.parent_path());
    w.start();
    // Something else beside where the root is to be is no news.
    writeFile(w.temp.path() / "other.txt", "x");
    if (!dataMissingToo) writeFile(w.root.parent_path() / "other.txt", "x");
    EXPECT_EQ(w.next(Seconds{0.2}), StoreNews::kQuiet) << dataMissingToo;

    fs::create_directories(w.root / "Inbox");
    EXPECT_EQ(w.next(), StoreNews::kChanged) << dataMissingToo;
    while (w.next(Seconds{0.05}) == StoreNews::kChanged) {
    }
    writeFile(w.root / "Inbox" / "a.ics", "a");
    EXPECT_EQ(w.next(), StoreNews::kChanged) << dataMissingToo;
  }
}

TEST(StoreWatchLinux, ARootMovedAwayIsNewsAndIsWaitedForAgain) {
  Watched w;
  fs::create_directories(w.root / "Inbox");
  w.start();
  fs::rename(w.root, w.temp.path() / "elsewhere");
  EXPECT_EQ(w.next(), StoreNews::kChanged);
  while (w.next(Seconds{0.05}) == StoreNews::kChanged) {
  }
  // The moved tree is no longer the store.
  writeFile(w.temp.path() / "elsewhere" / "Inbox" / "x.ics", "x");
  EXPECT_EQ(w.next(Seconds{0.2}), StoreNews::kQuiet);

  fs::create_directories(w.root / "Home");
  EXPECT_EQ(w.next(), StoreNews::kChanged);
  while (w.next(Seconds{0.05}) == StoreNews::kChanged) {
  }
  writeFile(w.root / "Home" / "y.ics", "y");
  EXPECT_EQ(w.next(), StoreNews::kChanged);
}

TEST(StoreWatchLinux, ADirectoryAboveTheRootRenamedIsNews) {
  Watched w;
  fs::create_directories(w.root / "Inbox");
  w.start();
  // The root's own watch hears nothing of this; the path is looked at.
  fs::rename(w.root.parent_path(), w.temp.path() / "old-data");
  EXPECT_EQ(w.next(), StoreNews::kChanged);
}

TEST(StoreWatchLinux, ARemovedRootIsNews) {
  Watched w;
  fs::create_directories(w.root / "Inbox");
  writeFile(w.root / "Inbox" / "a.ics", "a");
  w.start();
  fs::remove_all(w.root);
  EXPECT_EQ(w.next(), StoreNews::kChanged);
  while (w.next(Seconds{0.05}) == StoreNews::kChanged) {
  }
  fs::create_directories(w.root);
  EXPECT_EQ(w.next(), StoreNews::kChanged);
}

TEST(StoreWatchLinux, LostEventsAreNewsAndListsAreWatchedAgain) {
  Watched w;
  fs::create_directories(w.root / "Inbox");
  w.start();
  // More events than the kernel queues (two a file: created, closed), none
  // read meanwhile; the list made after them is among those lost.
  int limit = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  for (int i = 0; i <= limit / 2 + 16; ++i) writeFile(w.root / "Inbox" / ("f" + std::to_string(i)), "");
  fs::create_directory(w.root / "Unseen");
  EXPECT_EQ(w.next(), StoreNews::kChanged);
  while (w.next(Seconds{0.05}) == StoreNews::kChanged) {
  }
  writeFile(w.root / "Unseen" / "a.ics", "a");
  EXPECT_EQ(w.next(), StoreNews::kChanged);
}

TEST(StoreWatchLinux, InputIsReadAndItsEndIsNews) {
  Watched w;
  fs::create_directories(w.root);
  w.start();
  // More than a pipe holds: it is drained, so the writer never blocks.
  const std::string chunk(65536, 'x');
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(write(w.input[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    EXPECT_EQ(w.next(Seconds{0.05}), StoreNews::kQuiet);
  }
  close(w.input[1]);
  w.input[1] = -1;
  EXPECT_EQ(w.next(), StoreNews::kInputEnded);
  EXPECT_EQ(w.now(), StoreNews::kInputEnded);
}

TEST(StoreWatchLinux, TheDeadlineIsKeptWhenNothingHappens) {
  Watched w;
  fs::create_directories(w.root);
  w.start();
  const Seconds before = w.clock.now();
  EXPECT_EQ(w.next(Seconds{0.1}), StoreNews::kQuiet);
  EXPECT_GE((w.clock.now() - before).count(), 0.1);
}

}  // namespace
}  // namespace linkstamp
