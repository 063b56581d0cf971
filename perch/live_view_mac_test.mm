// Which handles setBounds takes, on real AppKit windows: the content view of
// a current window or a view inside it, found by address. The handle of a
// closed window points at a freed view and is never touched. Windows are
// created but never shown, so the tests need no one at the screen.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "perch/live_view.h"
#include "perch/placement.h"
#include "perch/platform.h"
#include "perch/test_window_mac.h"

namespace perch {
namespace {

std::uint64_t AddressOf(id object) {
  return reinterpret_cast<std::uintptr_t>((__bridge void*)object);
}

ObjectRef Ref(id object) { return static_cast<ObjectRef>((__bridge void*)object); }

using testing::NewTestWindow;

NSView* NewViewIn(NSView* superview) {
  NSView* view = [[NSView alloc] initWithFrame:NSMakeRect(0, 0, 10, 10)];
  [superview addSubview:view];
  return view;
}

// Turns the run loop in short slices until the object is gone, for at most
// about 2 s; whether it went.
bool RunLoopUntilFreed(__weak id& object) {
  NSDate* limit = [NSDate dateWithTimeIntervalSinceNow:2.0];
  for (;;) {
    @autoreleasepool {
      if (object == nil) return true;
      if (limit.timeIntervalSinceNow <= 0) return false;
      [NSRunLoop.currentRunLoop runMode:NSDefaultRunLoopMode
                             beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.01]];
    }
  }
}

class MacLiveView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { [NSApplication sharedApplication]; }
};

TEST_F(MacLiveView, TakesOnlyViewsInTheContentViewsOfCurrentWindows) {
  @autoreleasepool {
    NSWindow* other = NewTestWindow();
    NSWindow* window = NewTestWindow();
    NSView* inside = NewViewIn(window.contentView);
    NSView* deeper = NewViewIn(inside);
    NSView* lone = NewViewIn(nil);
    int local = 0;
    struct Case {
      const char* name;
      std::uint64_t address;
      ObjectRef expected;
    } cases[] = {
        {"a content view", AddressOf(window.contentView), Ref(window.contentView)},
        {"another window's content view", AddressOf(other.contentView), Ref(other.contentView)},
        {"a view inside a content view", AddressOf(inside), Ref(inside)},
        {"a view further inside", AddressOf(deeper), Ref(deeper)},
        {"the view that holds a content view", AddressOf(window.contentView.superview), nullptr},
        {"a view in no window", AddressOf(lone), nullptr},
        {"a window, not a view", AddressOf(window), nullptr},
        {"zero", 0, nullptr},
        {"no object at all", reinterpret_cast<std::uintptr_t>(&local), nullptr},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(FindLiveView(c.address), c.expected) << c.name;
    }
    EXPECT_EQ(HeldWindow(AddressOf(deeper)).window(), Ref(window));
  }
}

// Safe to run only with the lookup in place: without it the freed view
// would be messaged.
TEST_F(MacLiveView, AClosedWindowsHandleIsNotTaken) {
  NSWindow* kept = NewTestWindow();
  std::uint64_t content = 0;
  std::uint64_t inside = 0;
  __weak id freed = nil;
  @autoreleasepool {
    NSWindow* closed = NewTestWindow();
    content = AddressOf(closed.contentView);
    inside = AddressOf(NewViewIn(closed.contentView));
    freed = closed.contentView;
    ASSERT_EQ(FindLiveView(content), Ref(closed.contentView));
    [closed close];
  }
  // Whatever AppKit put off until later turns of the run loop; a busy Mac
  // may take more than one.
  ASSERT_TRUE(RunLoopUntilFreed(freed))
      << "the closed window's content view is still alive after 2 s";

  @autoreleasepool {
    EXPECT_EQ(FindLiveView(content), nullptr);
    EXPECT_EQ(FindLiveView(inside), nullptr);
    EXPECT_EQ(HeldWindow(content).window(), nullptr);
    EXPECT_EQ(HeldWindow(AddressOf(kept.contentView)).window(), Ref(kept));
  }
}

// The application's windows are not listed there, and the handle is not
// touched.
TEST_F(MacLiveView, OffTheMainThreadHoldsNothing) {
  @autoreleasepool {
    NSWindow* window = NewTestWindow();
    const std::uint64_t content = AddressOf(window.contentView);
    ObjectRef held = Ref(window);
    std::thread([&] { held = HeldWindow(content).window(); }).join();
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(HeldWindow(content).window(), Ref(window));
  }
}

// A plain Node host drains no pool around a call; the call's own must.
TEST_F(MacLiveView, WhatACallAutoreleasesGoesWithItsPool) {
  __weak id autoreleased = nil;
  platform::WithAutoreleasePool(
      [](void* out) {
        // Owned by the pool alone.
        id object = (__bridge id)CFAutorelease(CFBridgingRetain([[NSObject alloc] init]));
        *static_cast<__weak id*>(out) = object;
      },
      &autoreleased);
  EXPECT_TRUE(autoreleased == nil);
}

}  // namespace
}  // namespace perch
