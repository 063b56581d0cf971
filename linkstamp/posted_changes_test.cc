#include "posted_changes.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_platform.h"

namespace linkstamp {
namespace {

using testing::FakeClock;
using testing::FakeMainQueue;

// EventKit's change notification comes with no promise of a thread
// (EKEventStore.h, EKEventStoreChangedNotification: "sent out when the
// database is changed by either an external process, another event store
// in the same process, or by calling saveEvent: ..."; nothing on where),
// and an observer added with no queue runs where it is posted. So the fake
// tells from threads of its own, as many times as it likes.
TEST(PostedChanges, NewsFromOtherThreadsArrivesOnceThroughTheQueue) {
  FakeClock clock;
  FakeMainQueue queue(clock);
  PostedChanges changes(queue, clock);
  const NewsTeller tell = changes.teller();
  std::thread a([&] { tell(StoreNews::kChanged); });
  std::thread b([&] { tell(StoreNews::kChanged); });
  a.join();
  b.join();
  EXPECT_EQ(changes.waitUntil(clock.now() + Seconds{5.0}), StoreNews::kChanged);
  // Both fold into that one.
  const Seconds before = clock.now();
  EXPECT_EQ(changes.waitUntil(before + Seconds{0.5}), StoreNews::kQuiet);
  EXPECT_GE(clock.now(), before + Seconds{0.5});
  EXPECT_LE(clock.now(), before + Seconds{0.5} + Seconds{0.02});
}

TEST(PostedChanges, NothingIsHeardBeforeTheQueueTurns) {
  FakeClock clock;
  FakeMainQueue queue(clock);
  PostedChanges changes(queue, clock);
  changes.teller()(StoreNews::kChanged);
  // A deadline passed already: the queue is not turned, nothing heard yet.
  EXPECT_EQ(changes.waitUntil(clock.now()), StoreNews::kQuiet);
  EXPECT_EQ(changes.waitUntil(clock.now() + Seconds{1.0}), StoreNews::kChanged);
}

TEST(PostedChanges, NewsAtAGivenTimeEndsTheWaitThen) {
  FakeClock clock;
  FakeMainQueue queue(clock);
  PostedChanges changes(queue, clock);
  const NewsTeller tell = changes.teller();
  const Seconds start = clock.now();
  queue.postAt(start + Seconds{0.3}, [tell] { tell(StoreNews::kChanged); });
  EXPECT_EQ(changes.waitUntil(start + Seconds{5.0}), StoreNews::kChanged);
  EXPECT_GE(clock.now(), start + Seconds{0.3});
  EXPECT_LE(clock.now(), start + Seconds{0.3} + Seconds{0.05});
}

TEST(PostedChanges, InputEndComesFirstAndStays) {
  FakeClock clock;
  FakeMainQueue queue(clock);
  PostedChanges changes(queue, clock);
  changes.teller()(StoreNews::kChanged);
  changes.teller()(StoreNews::kInputEnded);
  changes.teller()(StoreNews::kQuiet);  // tells nothing
  EXPECT_EQ(changes.waitUntil(clock.now() + Seconds{1.0}), StoreNews::kInputEnded);
  EXPECT_EQ(changes.waitUntil(clock.now() + Seconds{1.0}), StoreNews::kInputEnded);
}

TEST(PostedChanges, ATellerOutlivesItsSource) {
  FakeClock clock;
  FakeMainQueue queue(clock);
  NewsTeller tell;
  {
    PostedChanges changes(queue, clock);
    tell = changes.teller();
  }
  // A notification that comes as the watch ends: posted and run harmlessly.
  tell(StoreNews::kChanged);
  queue.runFor(Seconds{0.02});
  SUCCEED();
}

}  // namespace
}  // namespace linkstamp
