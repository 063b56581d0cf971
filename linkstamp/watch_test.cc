#include "watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "store_changes.h"

namespace linkstamp {
namespace {

using testing::FakeClock;
using testing::FakeWorld;
using testing::RunEnded;

// A source playing a script on the fake clock: news at given times, and
// nothing in between. A change scripted while the run is not waiting (a
// line being written) is told at the next wait, as a real source holds it.
class ScriptedChanges final : public StoreChanges {
 public:
  struct Event {
    Seconds when;
    StoreNews news;
  };
  ScriptedChanges(FakeClock& clock, std::deque<Event>& script, Seconds& longestWait)
      : clock_(clock), script_(script), longestWait_(longestWait) {}

  StoreNews waitUntil(Seconds deadline) override {
    longestWait_ = std::max(longestWait_, deadline - clock_.t);
    std::sort(script_.begin(), script_.end(), [](const Event& a, const Event& b) { return a.when < b.when; });
    if (!script_.empty() && script_.front().when <= deadline) {
      const Event next = script_.front();
      script_.pop_front();
      clock_.t = std::max(clock_.t, next.when);
      return next.news;
    }
    clock_.t = std::max(clock_.t, deadline);
    return StoreNews::kQuiet;
  }

 private:
  FakeClock& clock_;
  std::deque<ScriptedChanges::Event>& script_;
  Seconds& longestWait_;
};

struct WatchRun {
  FakeWorld world;
  std::deque<ScriptedChanges::Event> script;
  std::vector<Seconds> lineTimes;  // when each changed line was started
  int sourcesMade = 0;
  Seconds longestWait{0};
  int status = -1;

  Seconds at(double offset) const { return Seconds{1000.0 + offset}; }
  void changeAt(double offset) { script.push_back({at(offset), StoreNews::kChanged}); }
  void inputEndsAt(double offset) { script.push_back({at(offset), StoreNews::kInputEnded}); }

  void run() {
    Platform platform = world.platform();
    platform.watchStore = [this]() -> std::unique_ptr<StoreChanges> {
      ++sourcesMade;
      return std::make_unique<ScriptedChanges>(world.clock, script, longestWait);
    };
    auto onWrite = world.process.onWrite;
    world.process.onWrite = [this, onWrite](std::string_view bytes) {
      if (bytes == kChangedLine) lineTimes.push_back(world.clock.t);
      if (onWrite) onWrite(bytes);
    };
    try {
      runWatch(platform);
    } catch (const RunEnded& ended) {
      status = ended.status;
    }
  }
};

// The contract, checked from the recorded times alone: lines at least the
// spacing apart, and every change followed by a line that starts after it
// and within the bound.
void expectBounds(const std::vector<Seconds>& changes, const std::vector<Seconds>& lines, Seconds stop) {
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_GE((lines[i] - lines[i - 1]).count(), 0.1 - 1e-9) << "line " << i;
  }
  for (const Seconds change : changes) {
    if (change + Seconds{0.3} > stop) continue;  // the run ended before it was due
    const bool told = std::any_of(lines.begin(), lines.end(), [&](Seconds line) {
      return line >= change && line <= change + Seconds{0.3} + Seconds{1e-9};
    });
    EXPECT_TRUE(told) << "change at +" << (change.count() - 1000.0);
  }
}

TEST(Watch, ChangesMakeLinesWithinTheBounds) {
  const struct {
    const char* name;
    std::vector<double> changes;  // offsets in seconds
    double inputEnd;
    std::size_t lines;  // worked out by hand from the spacing and the settle
  } cases[] = {
      {"one change", {0.5}, 2.0, 1},
      {"a burst of ten within 20 ms", {0.5, 0.502, 0.504, 0.506, 0.508, 0.51, 0.512, 0.514, 0.516, 0.518}, 2.0, 1},
      {"two changes far apart", {0.5, 1.5}, 3.0, 2},
      {"two changes 60 ms apart", {0.5, 0.56}, 2.0, 2},
      {"nothing", {}, 2.0, 0},
  };
  for (const auto& c : cases) {
    WatchRun run;
    std::vector<Seconds> changes;
    for (const double offset : c.changes) {
      run.changeAt(offset);
      changes.push_back(run.at(offset));
    }
    run.inputEndsAt(c.inputEnd);
    run.run();
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.lineTimes.size(), c.lines) << c.name;
    EXPECT_EQ(run.world.process.stdoutBytes.size(), c.lines * kChangedLine.size()) << c.name;
    expectBounds(changes, run.lineTimes, run.at(c.inputEnd));
  }
}

TEST(Watch, AChangeEvery10msForTwoSecondsGivesALineEvery100To300ms) {
  WatchRun run;
  std::vector<Seconds> changes;
  for (int i = 0; i < 200; ++i) {
    run.changeAt(0.01 * i);
    changes.push_back(run.at(0.01 * i));
  }
  run.inputEndsAt(3.0);
  run.run();
  ASSERT_GE(run.lineTimes.size(), 2u);
  for (std::size_t i = 1; i < run.lineTimes.size(); ++i) {
    const double gap = (run.lineTimes[i] - run.lineTimes[i - 1]).count();
    EXPECT_GE(gap, 0.1 - 1e-9);
    if (run.lineTimes[i] <= run.at(1.99)) {
      EXPECT_LE(gap, 0.3 + 1e-9);
    }
  }
  // Two seconds of changes at one line per 100 ms at most.
  EXPECT_LE(run.lineTimes.size(), 21u);
  EXPECT_GE(run.lineTimes.size(), 7u);
  expectBounds(changes, run.lineTimes, run.at(3.0));
}

TEST(Watch, RandomChangeTimesKeepTheBounds) {
  std::mt19937 random(20270104);  // NOLINT(cert-msc51-cpp): a fixed seed, so every run checks the same cases
  for (int round = 0; round < 200; ++round) {
    WatchRun run;
    std::vector<Seconds> changes;
    double t = 0.0;
    // Gaps from a millisecond to half a second, bursts and pauses mixed.
    std::uniform_real_distribution<double> gap(0.001, round % 2 == 0 ? 0.05 : 0.5);
    for (int i = 0; i < 40; ++i) {
      t += gap(random);
      run.changeAt(t);
      changes.push_back(run.at(t));
    }
    run.inputEndsAt(t + 1.0);
    run.run();
    EXPECT_EQ(run.status, 0);
    expectBounds(changes, run.lineTimes, run.at(t + 1.0));
    // The last change is always told, and nothing is told twice over.
    ASSERT_FALSE(run.lineTimes.empty());
    EXPECT_GE(run.lineTimes.back(), changes.back());
    EXPECT_LE(run.lineTimes.size(), changes.size());
  }
}

TEST(Watch, AChangeWhileALineIsWrittenGetsALaterLine) {
  WatchRun run;
  run.changeAt(0.5);
  run.inputEndsAt(5.0);
  bool once = false;
  run.world.process.onWrite = [&](std::string_view) {
    if (once) return;
    once = true;
    // The host reads the store while this line is on its way, and the store
    // changes meanwhile: the write takes 30 ms, the change lands at 10 ms.
    run.script.push_back({run.world.clock.t + Seconds{0.01}, StoreNews::kChanged});
    run.world.clock.t += Seconds{0.03};
  };
  run.run();
  ASSERT_EQ(run.lineTimes.size(), 2u);
  EXPECT_GE((run.lineTimes[1] - run.lineTimes[0]).count(), 0.1 - 1e-9);
  EXPECT_LE((run.lineTimes[1] - run.lineTimes[0]).count(), 0.01 + 0.3 + 1e-9);
}

TEST(Watch, InputEndEndsTheRunAtOnceWithStatusZero) {
  WatchRun run;
  run.inputEndsAt(0.2);
  run.changeAt(0.5);
  run.run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.world.clock.t, run.at(0.2));
  EXPECT_TRUE(run.world.process.stdoutBytes.empty());
}

TEST(Watch, AHostThatGoesEndsTheRunWithinTheIdleLook) {
  WatchRun run;
  run.changeAt(0.5);
  run.inputEndsAt(100.0);
  run.world.process.onWrite = [&](std::string_view) { run.world.hostGone = true; };
  run.run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.lineTimes.size(), 1u);
  EXPECT_LE(run.world.clock.t.count(), run.lineTimes[0].count() + kIdleLook.count() + 1e-9);
}

TEST(Watch, AnIdleRunLooksForItsHostAtLeastOnceASecond) {
  WatchRun run;
  run.inputEndsAt(10.0);
  run.run();
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(run.lineTimes.empty());
  EXPECT_GT(run.longestWait.count(), 0.0);
  EXPECT_LE(run.longestWait.count(), 1.0 + 1e-9);
}

TEST(Watch, ALineNotTakenEndsTheRun) {
  WatchRun run;
  run.changeAt(0.5);
  run.changeAt(1.5);
  run.inputEndsAt(5.0);
  run.world.process.replyWritable = false;
  run.run();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.world.process.replyWrites, 1);
  EXPECT_LT(run.world.clock.t, run.at(1.5));
}

TEST(Watch, WithoutAccessItSaysSoAndWatchesNothing) {
  for (const AccessStatus status :
       {AccessStatus::kNotDetermined, AccessStatus::kRestricted, AccessStatus::kDenied, AccessStatus::kWriteOnly}) {
    WatchRun run;
    // An access answer makes the status what the fake store grants.
    run.world.store.status = AuthorizationStatus::kDetermined;
    run.changeAt(0.5);
    run.inputEndsAt(2.0);
    Platform platform = run.world.platform();
    platform.accessStatus = [status] { return status; };
    platform.watchStore = [&run]() -> std::unique_ptr<StoreChanges> {
      ++run.sourcesMade;
      return std::make_unique<ScriptedChanges>(run.world.clock, run.script, run.longestWait);
    };
    int ended = -1;
    try {
      runWatch(platform);
    } catch (const RunEnded& end) {
      ended = end.status;
    }
    EXPECT_EQ(ended, 0) << accessStatusName(status);
    EXPECT_EQ(run.world.process.stdoutBytes, "{\"error\":\"reminders_access_denied\"}\n") << accessStatusName(status);
    EXPECT_EQ(run.sourcesMade, 0) << accessStatusName(status);
    EXPECT_EQ(run.world.store.storesMade, 0) << accessStatusName(status);
    EXPECT_EQ(run.world.store.calls.size(), 0u) << accessStatusName(status);
  }
}

TEST(Watch, NoWatchFromTheSystemEndsWithStatusOneAndNoLine) {
  FakeWorld world;
  Platform platform = world.platform();
  platform.accessStatus = [] { return AccessStatus::kFullAccess; };
  platform.watchStore = [] { return std::unique_ptr<StoreChanges>(); };
  int ended = -1;
  try {
    runWatch(platform);
  } catch (const RunEnded& end) {
    ended = end.status;
  }
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(world.process.stdoutBytes.empty());
}

TEST(ChangeCoalescer, DueAtTheLaterOfTheSettleAndTheSpacing) {
  // Worked out by hand: first line at t + settle, the next no sooner than
  // the spacing after it.
  ChangeCoalescer coalescer;
  EXPECT_FALSE(coalescer.due());
  coalescer.changed(Seconds{10.0});
  coalescer.changed(Seconds{10.04});
  ASSERT_TRUE(coalescer.due());
  EXPECT_DOUBLE_EQ(coalescer.due()->count(), 10.05);
  EXPECT_FALSE(coalescer.takeLine(Seconds{10.049}));
  EXPECT_TRUE(coalescer.takeLine(Seconds{10.06}));
  EXPECT_FALSE(coalescer.due());
  EXPECT_FALSE(coalescer.takeLine(Seconds{20.0}));
  coalescer.changed(Seconds{10.07});
  EXPECT_DOUBLE_EQ(coalescer.due()->count(), 10.16);
  coalescer.takeLine(Seconds{10.16});
  coalescer.changed(Seconds{11.0});
  EXPECT_DOUBLE_EQ(coalescer.due()->count(), 11.05);
}

}  // namespace
}  // namespace linkstamp
