// The news of another thread through the real main queue, and the input
// drained on a thread of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "input_drain_posix.h"
#include "main_queue_linux.h"
#include "posted_changes.h"

namespace linkstamp {
namespace {

// Generous: the news must come, however loaded the machine.
constexpr Seconds kNewsWait{5.0};

TEST(PostedChangesLinux, NewsPostedOnAnotherThreadEndsTheWait) {
  LinuxMainQueue queue;
  SteadyClock clock;
  PostedChanges changes(queue, clock);
  const NewsTeller tell = changes.teller();
  // As an observer run on the posting thread would, while the main thread waits.
  std::thread poster([tell] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tell(StoreNews::kChanged);
  });
  const Seconds start = clock.now();
  EXPECT_EQ(changes.waitUntil(start + kNewsWait), StoreNews::kChanged);
  EXPECT_LT(clock.now(), start + kNewsWait);
  poster.join();
}

TEST(InputDrain, ReadsEverythingThenTellsTheEndOnce) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  LinuxMainQueue queue;
  SteadyClock clock;
  PostedChanges changes(queue, clock);
  const NewsTeller tell = changes.teller();
  std::atomic<int> ends{0};
  drainOnThread(fds[0], [tell, &ends] {
    ++ends;
    tell(StoreNews::kInputEnded);
  });
  // Far more than a pipe holds: the writes finish only because it drains.
  const std::string chunk(65536, 'x');
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(write(fds[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
  }
  EXPECT_EQ(changes.waitUntil(clock.now() + Seconds{0.05}), StoreNews::kQuiet);
  close(fds[1]);
  EXPECT_EQ(changes.waitUntil(clock.now() + kNewsWait), StoreNews::kInputEnded);
  EXPECT_EQ(ends.load(), 1);
  close(fds[0]);
}

}  // namespace
}  // namespace linkstamp
