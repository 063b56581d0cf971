#include "main_queue_linux.h"

#include <gtest/gtest.h>

#include <thread>

namespace linkstamp {
namespace {

TEST(LinuxMainQueue, RunsBlocksFromOtherThreadsOnTheCallingThreadInOrder) {
  LinuxMainQueue queue;
  std::vector<int> seen;
  std::vector<std::thread::id> ranOn;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i)
      queue.post([&, i] {
        seen.push_back(i);
        ranOn.push_back(std::this_thread::get_id());
      });
  });
  poster.join();
  EXPECT_TRUE(seen.empty());  // nothing runs until the main thread turns the queue
  queue.runFor(Seconds{0.02});
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  for (auto id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(LinuxMainQueue, WakesForABlockPostedDuringTheSlice) {
  LinuxMainQueue queue;
  bool ran = false;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    queue.post([&] { ran = true; });
  });
  // Far longer than the post takes: the queue must return once the block ran.
  queue.runFor(Seconds{30.0});
  poster.join();
  EXPECT_TRUE(ran);
}

TEST(LinuxMainQueue, EmptySliceReturnsWithNothingRun) {
  LinuxMainQueue queue;
  queue.runFor(Seconds{0.001});
  bool ran = false;
  queue.post([&] { ran = true; });
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace linkstamp
