/*
 * Exercises placement against the simulated window system, from the pure coordinate arithmetic
 * through holding a window by its view's address to the move itself. Tests whose results depend on
 * the screens set them first, because the simulation shares them between tests. Reference counts
 * and setFrameCount are read straight from the simulated objects, since a returned value alone
 * would not show a leaked reference or a needless move.
 */
#include "perch/placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <thread>

#include "perch/test_refs.h"

namespace perch {
namespace {

using testing::Ref;

TEST(HostCoordinates, ConvertThroughThePrimaryTop) {
  // Host y is the top edge measured downwards and screen y the bottom edge measured upwards, so
  // the height is subtracted too: 600 - 0 - 40 = 560.
  EXPECT_EQ(ScreenFrameOf({100, 0, 300, 40}, 600), (Rect{100, 560, 300, 40}));
  EXPECT_EQ(ScreenFrameOf({-50, -20, 10, 10}, 600), (Rect{-50, 610, 10, 10}));
  EXPECT_EQ(ScreenFrameOf({100, 30, 300, 40}, 0), (Rect{100, -70, 300, 40}));
  EXPECT_EQ(HostTopOf({100, 535, 300, 40}, 600), 25);
  EXPECT_EQ(HostTopOf({100, -70, 300, 40}, 0), 30);
}

TEST(TargetFrame, RefusesFiniteBoundsWhoseFrameIsNot) {
  // The largest double is about 1.8e308, so 1e308 + 1e308 overflows while 1e300 + 1e300 does not.
  // In the last case 0 + kMax - kMax gives y = 0 and both far edges equal kMax, which is still
  // finite.
  constexpr double kMax = std::numeric_limits<double>::max();
  struct Case {
    const char* name;
    Bounds bounds;
    double primary_top;
    std::optional<Rect> expected;
  } cases[] = {
      {"Ordinary", {100, 0, 300, 40}, 600, Rect{100, 560, 300, 40}},
      {"FarButFinite", {-1e300, 1e300, 1e300, 1e300}, 600, Rect{-1e300, -2e300, 1e300, 1e300}},
      {"OriginYOverflowsDownwards", {0, 1e308, 10, 1e308}, 600, std::nullopt},
      {"OriginYOverflowsUpwards", {0, -kMax, 10, 10}, kMax, std::nullopt},
      {"RightEdgeOverflows", {1e308, 0, 1e308, 10}, 600, std::nullopt},
      {"LargestSizeAtTheOrigin", {0, -kMax, kMax, kMax}, 0, Rect{0, 0, kMax, kMax}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TargetFrame(c.bounds, c.primary_top), c.expected) << c.name;
  }
}

TEST(HostCoordinates, PrimaryTopIsTheFirstScreensTopOrZero) {
  // The first screen's top is 100 + 600 = 700; the taller second one, with its top at 1000, must
  // not count.
  simkit::SetScreens({{{0, 100, 800, 600}, 0}, {{800, 0, 800, 1000}, 0}});
  EXPECT_EQ(PrimaryTop(), 700);
  simkit::SetScreens({});
  EXPECT_EQ(PrimaryTop(), 0);
}

std::uint64_t AddressOf(simkit::Object* object) { return reinterpret_cast<std::uintptr_t>(object); }

TEST(HeldWindow, HoldsTheWindowForItsLifetimeOnly) {
  simkit::Window* window = simkit::CreateWindow(simkit::WindowClass(), {}, 0);
  simkit::View* view = simkit::CreateView(window);
  simkit::View* lone = simkit::CreateView(nullptr);
  // Its address is readable memory that belongs to no view, so it must be turned down like any
  // unknown handle.
  int local = 0;
  {
    // The inner scope ends both named holders, so the counts checked after it show what their
    // destructors gave back.
    HeldWindow held(AddressOf(view));
    EXPECT_EQ(held.window(), Ref(window));
    EXPECT_EQ(window->references, 1);
    // Only asked for its window.
    EXPECT_EQ(view->references, 0);
    HeldWindow in_none(AddressOf(lone));
    EXPECT_EQ(in_none.window(), nullptr);
    EXPECT_EQ(lone->references, 0);
    EXPECT_EQ(HeldWindow(0).window(), nullptr);
    EXPECT_EQ(HeldWindow(reinterpret_cast<std::uintptr_t>(&local)).window(), nullptr);
    // A window is no view.
    EXPECT_EQ(HeldWindow(AddressOf(window)).window(), nullptr);
  }
  EXPECT_EQ(window->references, 0);
  EXPECT_EQ(view->references, 0);
  EXPECT_EQ(lone->references, 0);
}

// The simulation frees a closed window's views onto unreadable pages, so
// touching a stale handle here crashes the test, as it would the host.
TEST(HeldWindow, AClosedWindowsHandleHoldsNothing) {
  simkit::Window* kept = simkit::CreateWindow(simkit::WindowClass(), {}, 0);
  simkit::Window* closed = simkit::CreateWindow(simkit::WindowClass(), {}, 0);
  // Both addresses are taken while the window is open, because reading them through it later would
  // touch what the close freed.
  const std::uint64_t content = AddressOf(closed->contentView);
  const std::uint64_t inside = AddressOf(simkit::CreateView(closed));
  simkit::CloseWindow(*closed);

  EXPECT_EQ(HeldWindow(content).window(), nullptr);
  EXPECT_EQ(HeldWindow(inside).window(), nullptr);
  // The temporary lives until the end of this statement, so its reference is already returned when
  // the next line checks the count.
  EXPECT_EQ(HeldWindow(AddressOf(kept->contentView)).window(), Ref(kept));
  EXPECT_EQ(kept->references, 0);
}

// The application's windows cannot be listed safely there.
TEST(HeldWindow, OffTheMainThreadHoldsNothing) {
  simkit::Window* window = simkit::CreateWindow(simkit::WindowClass(), {}, 0);
  // Starts non-null, so the null seen after the join can only have been written by the thread.
  ObjectRef held_window = Ref(window);
  std::thread([&] { held_window = HeldWindow(AddressOf(window->contentView)).window(); }).join();
  EXPECT_EQ(held_window, nullptr);
  EXPECT_EQ(HeldWindow(AddressOf(window->contentView)).window(), Ref(window));
}

TEST(CanPlace, NeedsWindowPositiveSizeAndMainThread) {
  const std::uint64_t view =
      AddressOf(simkit::CreateWindow(simkit::WindowClass(), {}, 0)->contentView);
  const HeldWindow held(view);
  EXPECT_TRUE(CanPlace(held, {0, 0, 1, 1}));
  EXPECT_FALSE(CanPlace(HeldWindow(0), {0, 0, 1, 1}));
  EXPECT_FALSE(CanPlace(held, {0, 0, 0, 1}));
  EXPECT_FALSE(CanPlace(held, {0, 0, 1, -1}));
  bool off_main = true;
  std::thread([&] { off_main = CanPlace(HeldWindow(view), {0, 0, 1, 1}); }).join();
  EXPECT_FALSE(off_main);
}

TEST(MoveWindow, SendsSetFrameOnlyWhenTheFrameDiffers) {
  // The strip of 25 leaves 575 as the highest top edge. A frame at 460 with height 40 tops out at
  // 500 and stays, giving host y 600 - 500 = 100. One at 560 would reach 600, is pushed down to
  // 535 and gives 25; it never equals its target, so both calls send it and the count goes from 1
  // to 3.
  simkit::SetScreens({{{0, 0, 800, 600}, 25}});
  simkit::Window* window = simkit::CreateWindow(simkit::WindowClass(), {0, 0, 10, 10}, 0);
  EXPECT_EQ(MoveWindow(Ref(window), {100, 460, 300, 40}, 600), 100);
  EXPECT_EQ(window->setFrameCount, 1);
  EXPECT_EQ(MoveWindow(Ref(window), {100, 460, 300, 40}, 600), 100);
  EXPECT_EQ(window->setFrameCount, 1);
  // Moved by the constraint: every later call asks again.
  EXPECT_EQ(MoveWindow(Ref(window), {100, 560, 300, 40}, 600), 25);
  EXPECT_EQ(MoveWindow(Ref(window), {100, 560, 300, 40}, 600), 25);
  EXPECT_EQ(window->setFrameCount, 3);
}

}  // namespace
}  // namespace perch
