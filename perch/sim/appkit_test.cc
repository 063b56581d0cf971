/*
 * Checks the simulated window system through its public calls: the frame constraint, the classes
 * that override it, observation, closing, pools and threads. The fixture sets the same two screens
 * before each test, but windows, classes and counters are not reset. Tests sharing a process
 * therefore need class names of their own, and compare the window list and the unpooled count with
 * what they themselves added.
 */
#include "perch/sim/appkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace simkit {
namespace {

// Differs from the platform's answer for a frame that reaches into the strip, so the result shows
// which implementation ran.
Rect Unconstrained(void*, Selector, Rect r, void*) { return r; }

class SimAppKit : public ::testing::Test {
 protected:
  // Usable tops are 600 - 25 = 575 on the primary screen and 700 - 40 = 660 on the second.
  void SetUp() override { SetScreens({{{0, 0, 800, 600}, 25}, {{800, 0, 1000, 700}, 40}}); }
};

TEST_F(SimAppKit, PlatformConstraintKeepsTopEdgeBelowTheStripOfTheScreenItLiesOn) {
  Window& window = *CreateWindow(WindowClass(), {0, 0, 10, 10}, 0);
  // Only y may change. The first frame's top is 560 + 40 = 600, above 575, so y becomes 575 - 40 =
  // 535; a top of exactly 575 passes.
  struct Case {
    Rect asked;
    Rect expected;
  } cases[] = {
      {{100, 560, 300, 40}, {100, 535, 300, 40}},  // into the strip
      {{100, 100, 300, 40}, {100, 100, 300, 40}},  // well inside
      {{100, 535, 300, 40}, {100, 535, 300, 40}},  // touching the strip
      {{900, 650, 200, 50}, {900, 610, 200, 50}},  // second screen, taller strip
      {{-500, 900, 10, 10}, {-500, 565, 10, 10}},  // on no screen: the primary
  };
  for (const Case& c : cases) {
    SetFrameDisplay(window, c.asked);
    EXPECT_EQ(window.frame, c.expected) << c.asked.x << "," << c.asked.y;
  }
  // Counts every call, including those that left the frame as asked.
  EXPECT_EQ(window.setFrameCount, 5);
}

TEST_F(SimAppKit, WithoutScreensTheFramePasses) {
  SetScreens({});
  Window& window = *CreateWindow(WindowClass(), {}, 0);
  SetFrameDisplay(window, {1, 2, 3, 4});
  EXPECT_EQ(window.frame, (Rect{1, 2, 3, 4}));
}

TEST_F(SimAppKit, SetFrameGoesThroughTheConstraintTheClassAnswersFor) {
  Class* loose = DefineClass("AppKitLoose", WindowClass());
  ReplaceMethod(loose, ConstrainFrameSelector(), &Unconstrained, ConstrainFrameTypes());
  Window& window = *CreateWindow(loose, {}, 0);
  SetFrameDisplay(window, {100, 560, 300, 40});
  EXPECT_EQ(window.frame, (Rect{100, 560, 300, 40}));
}

TEST_F(SimAppKit, ShiftingClassSendsToSuperThenShifts) {
  Class* outer = DefineShiftingClass("AppKitShiftOuter", WindowClass(), 3);
  Class* inner = DefineShiftingClass("AppKitShiftInner", outer, 5);
  ASSERT_NE(inner, nullptr);
  // A refused definition uses up none of the limited implementations.
  EXPECT_EQ(DefineShiftingClass("AppKitShiftInner", outer, 1), nullptr);
  EXPECT_EQ(DefineShiftingClass("AppKitShiftNoWindow", DefineClass("AppKitPlain", nullptr), 1),
            nullptr);
  Window& window = *CreateWindow(inner, {}, 0);
  SetFrameDisplay(window, {100, 560, 300, 40});
  // Inner sends to outer, which sends to the platform: y drops to 535, then x gains 3 and 5 on the
  // way back, 100 to 108.
  EXPECT_EQ(window.frame, (Rect{108, 535, 300, 40}));
  EXPECT_EQ(window.platformConstraintCount, 1);
}

TEST_F(SimAppKit, WindowsNeedAWindowClass) {
  Class* other = DefineClass("AppKitNotAWindow", nullptr);
  EXPECT_EQ(CreateWindow(other, {}, 0), nullptr);
}

TEST_F(SimAppKit, ObservingDerivesOneSubclassAndMovesTheWindowIntoIt) {
  Class* base = DefineClass("AppKitObserved", WindowClass());
  Window& first = *CreateWindow(base, {}, 0);
  Window& second = *CreateWindow(base, {}, 0);
  Class* derived = DeriveClassForObserving(first);
  EXPECT_EQ(derived->superclass, base);
  EXPECT_EQ(first.isa, derived);
  // The derived class is found again by its name, which is built from the current class's name, so
  // windows of one class share it.
  EXPECT_EQ(DeriveClassForObserving(second), derived);
  EXPECT_TRUE(derived->methods.empty());
}

TEST_F(SimAppKit, AnObservedWindowReportsItsClassAndGoesBackWhenObservationEnds) {
  Class* base = DefineClass("AppKitReported", WindowClass());
  Window& window = *CreateWindow(base, {}, 0);
  EXPECT_EQ(ReportedClass(window), base);
  EXPECT_EQ(EndObserving(window), nullptr);
  EXPECT_EQ(window.isa, base);

  Class* once = DeriveClassForObserving(window);
  // Derives from the already derived class, yet carries over the reported class, so a single
  // EndObserving skips both levels.
  Class* twice = DeriveClassForObserving(window);
  EXPECT_EQ(twice->superclass, once);
  EXPECT_EQ(ReportedClass(window), base);
  EXPECT_EQ(EndObserving(window), base);
  EXPECT_EQ(window.isa, base);
  EXPECT_EQ(ReportedClass(window), base);
  EXPECT_EQ(EndObserving(window), nullptr);
}

TEST_F(SimAppKit, AWindowHasAContentViewAndViewsNestInsideIt) {
  Window& window = *CreateWindow(WindowClass(), {}, 0);
  ASSERT_NE(window.contentView, nullptr);
  EXPECT_EQ(window.contentView->window, &window);
  View* inside = CreateView(&window);
  View* deeper = CreateSubview(inside);
  EXPECT_EQ(window.contentView->subviews, std::vector<View*>{inside});
  EXPECT_EQ(inside->subviews, std::vector<View*>{deeper});
  EXPECT_EQ(deeper->window, &window);

  View* lone = CreateView(nullptr);
  EXPECT_EQ(lone->window, nullptr);
  EXPECT_EQ(CreateSubview(lone)->window, nullptr);
}

TEST_F(SimAppKit, ClosingAWindowTakesItFromTheApplicationAndFreesItAndItsViews) {
  Window* kept = CreateWindow(WindowClass(), {}, 0);
  Window* closed = CreateWindow(WindowClass(), {}, 0);
  // Addresses are gathered before closing, because the window's own page can't be read afterwards;
  // later they are only looked up, not followed.
  const std::vector<const void*> freed = {closed, closed->contentView,
                                          CreateSubview(CreateView(closed))};
  ASSERT_EQ(ApplicationWindows().back(), closed);

  CloseWindow(*closed);
  EXPECT_EQ(std::count(ApplicationWindows().begin(), ApplicationWindows().end(), closed), 0);
  EXPECT_EQ(ApplicationWindows().back(), kept);
  for (const void* object : freed) EXPECT_EQ(Find(object), nullptr);
  EXPECT_NE(Find(kept->contentView), nullptr);
}

// As messaging a freed object does on the platform, in every build.
TEST_F(SimAppKit, TouchingAClosedWindowsViewFaults) {
  Window* closed = CreateWindow(WindowClass(), {}, 0);
  // Volatile makes the compiler load the pointer anew, so it can't assume which view it names.
  auto* volatile content = closed->contentView;
  CloseWindow(*closed);
  // The statement runs in a child process, so the fault doesn't end the test run; the empty
  // pattern accepts any output.
  EXPECT_DEATH({ ++content->references; }, "");
}

TEST_F(SimAppKit, TheWindowListIsAutoreleasedAndKeptWithNoPoolInPlace) {
  const std::uint64_t before = AutoreleasedUnpooled();
  PushAutoreleasePool();
  ApplicationWindows();
  PushAutoreleasePool();
  ApplicationWindows();
  PopAutoreleasePool();
  PopAutoreleasePool();
  EXPECT_EQ(AutoreleasedUnpooled(), before);
  ApplicationWindows();
  EXPECT_EQ(AutoreleasedUnpooled(), before + 1);
}

TEST_F(SimAppKit, MainThreadIsTheProcessMainThread) {
  EXPECT_TRUE(IsMainThread());
  bool other = true;
  // The cached answer is per thread, so the new thread asks for itself. Joining first makes the
  // read of `other` well ordered.
  std::thread([&] { other = IsMainThread(); }).join();
  EXPECT_FALSE(other);
}

}  // namespace
}  // namespace simkit
