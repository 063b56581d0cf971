/*
 * Exercises the wait through waitUntil on a fake platform, from an answer that is already there to
 * one that comes too late. Answers are posted to the queue at chosen clock times, and a failed run
 * arrives as an exception that waitFor turns into a value to compare.
 */
#include "wait.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace linkstamp {
namespace {

using testing::FakeWorld;
using testing::RunFailed;

std::optional<ErrorCode> waitFor(FakeWorld& world, const std::function<bool()>& condition) {
  try {
    waitUntil(world.platform(), condition);
    return std::nullopt;
  } catch (const RunFailed& failed) {
    return failed.code;
  }
}

TEST(WaitUntil, ReturnsAtOnceWhenTheConditionHolds) {
  FakeWorld world;
  EXPECT_EQ(waitFor(world, [] { return true; }), std::nullopt);
  // The condition is tested before the first slice, so the queue is not run at all.
  EXPECT_EQ(world.queue.slices(), 0);
}

TEST(WaitUntil, RunsTheQueueInSlicesUntilTheAnswerArrives) {
  FakeWorld world;
  bool done = false;
  world.queue.postAt(world.clock.now() + Seconds{1.0}, [&] { done = true; });
  EXPECT_EQ(waitFor(world, [&] { return done; }), std::nullopt);
  // 1.0 / 0.02 is 50; one slice of tolerance is left because sums of 0.02 are inexact in floating
  // point.
  EXPECT_NEAR(world.queue.slices(), 50, 1);  // 0.02-second slices
}

TEST(WaitUntil, TimesOutAfterTwentyFiveSecondsOfClockTime) {
  FakeWorld world;
  const auto start = world.clock.now();
  EXPECT_EQ(waitFor(world, [] { return false; }), ErrorCode::kTimeout);
  EXPECT_GE(world.clock.now() - start, kWaitLimit);
  // The clock is read only between slices, so a slice begun just before the limit may end past it.
  EXPECT_LT(world.clock.now() - start, kWaitLimit + kRunLoopSlice * 1.5);
}

TEST(WaitUntil, AnswerInTheLastSliceIsTaken) {
  FakeWorld world;
  bool done = false;
  // Due at 24.99 seconds, half a slice before the limit.
  world.queue.postAt(world.clock.now() + kWaitLimit - kRunLoopSlice / 2, [&] { done = true; });
  EXPECT_EQ(waitFor(world, [&] { return done; }), std::nullopt);
}

TEST(WaitUntil, AnswerAfterTheLastSliceIsNot) {
  FakeWorld world;
  bool done = false;
  // Due at 25.06 seconds, out of reach of a 0.02-second slice begun before 25.
  world.queue.postAt(world.clock.now() + kWaitLimit + kRunLoopSlice * 3, [&] { done = true; });
  EXPECT_EQ(waitFor(world, [&] { return done; }), ErrorCode::kTimeout);
}

}  // namespace
}  // namespace linkstamp
