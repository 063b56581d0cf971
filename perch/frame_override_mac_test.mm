// The frame constraint override on real AppKit windows and real key-value
// observation. Windows are created and framed but never shown, so the tests
// need no one at the screen; they do need a screen to constrain against.
//
// What the platform's constraint makes of a frame is asked of NSWindow's own
// implementation, called directly: the tests never replace it (they place
// windows of subclasses only), so it is the same oracle throughout.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>
#include <objc/runtime.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "perch/frame_override.h"
#include "perch/placement.h"
#include "perch/platform.h"
#include "perch/test_window_mac.h"

// A host class whose own constraint sends to super and then moves the frame
// 3 points right, as a subclass written against the platform would.
@interface PerchTestShiftingWindow : NSWindow
@end

@implementation PerchTestShiftingWindow
- (NSRect)constrainFrameRect:(NSRect)frameRect toScreen:(NSScreen*)screen {
  NSRect constrained = [super constrainFrameRect:frameRect toScreen:screen];
  constrained.origin.x += 3;
  return constrained;
}
@end

// A host class with nothing of its own, and one below it whose own
// constraint sends to super and then moves the frame 5 points right.
@interface PerchTestChainBase : NSWindow
@end

@implementation PerchTestChainBase
@end

@interface PerchTestChainShifting : PerchTestChainBase
@end

@implementation PerchTestChainShifting
- (NSRect)constrainFrameRect:(NSRect)frameRect toScreen:(NSScreen*)screen {
  NSRect constrained = [super constrainFrameRect:frameRect toScreen:screen];
  constrained.origin.x += 5;
  return constrained;
}
@end

// Observes and ignores what it hears: only its registration matters, since
// that is what makes the runtime derive a class for the window.
@interface PerchTestObserver : NSObject
@end

@implementation PerchTestObserver
- (void)observeValueForKeyPath:(NSString*)keyPath
                      ofObject:(id)object
                        change:(NSDictionary<NSKeyValueChangeKey, id>*)change
                       context:(void*)context {
}
@end

namespace perch {
namespace {

using ConstrainFn = NSRect (*)(id, SEL, NSRect, NSScreen*);

SEL ConstrainSelector() { return @selector(constrainFrameRect:toScreen:); }

IMP PlatformImp() {
  return method_getImplementation(class_getInstanceMethod([NSWindow class], ConstrainSelector()));
}

// The implementation the class itself defines for the constraint, if any.
IMP OwnConstraint(Class cls) {
  unsigned int count = 0;
  Method* methods = class_copyMethodList(cls, &count);
  IMP own = nullptr;
  for (unsigned int i = 0; i < count; ++i) {
    if (method_getName(methods[i]) == ConstrainSelector())
      own = method_getImplementation(methods[i]);
  }
  free(methods);
  return own;
}

IMP IslandFrameImp() { return reinterpret_cast<IMP>(platform::IslandFrameImp()); }

ObjectRef Ref(NSWindow* window) { return static_cast<ObjectRef>((__bridge void*)window); }

// A new class below the given one for each use, as the runtime never forgets
// a class and the override never leaves one.
Class NewWindowClass(Class superclass) {
  static int serial = 0;
  std::string name = "PerchMacTestWindow" + std::to_string(++serial);
  Class cls = objc_allocateClassPair(superclass, name.c_str(), 0);
  if (cls != Nil) objc_registerClassPair(cls);
  return cls;
}

using testing::NewTestWindow;

::testing::AssertionResult SameRect(NSRect actual, NSRect expected) {
  if (NSEqualRects(actual, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << NSStringFromRect(actual).UTF8String << " where "
                                       << NSStringFromRect(expected).UTF8String << " was expected";
}

NSRect ShiftedRight(NSRect rect, CGFloat by) {
  rect.origin.x += by;
  return rect;
}

// Observation of the window's title for as long as it lives, or until End.
class Observation {
 public:
  explicit Observation(NSWindow* window)
      : window_(window), observer_([[PerchTestObserver alloc] init]) {
    [window_ addObserver:observer_ forKeyPath:@"title" options:0 context:nullptr];
  }
  ~Observation() { End(); }
  Observation(const Observation&) = delete;
  Observation& operator=(const Observation&) = delete;

  void End() {
    if (observer_ == nil) return;
    [window_ removeObserver:observer_ forKeyPath:@"title"];
    observer_ = nil;
  }

 private:
  NSWindow* window_;
  PerchTestObserver* observer_;
};

class MacFrameOverride : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { [NSApplication sharedApplication]; }

  void SetUp() override {
    screen_ = NSScreen.screens.firstObject;
    if (screen_ == nil) {
      if (NeedsScreen()) GTEST_SKIP() << "no screen to constrain a frame against";
      return;
    }
    // Its top edge 20 points above the top of the primary screen, across
    // the menu bar: host y -20.
    const NSRect primary = screen_.frame;
    host_x_ = NSMinX(primary) + 100;
    into_strip_ = NSMakeRect(host_x_, NSMaxY(primary) + 20 - kHeight, kWidth, kHeight);
  }

  virtual bool NeedsScreen() const { return true; }

  // The core's part of setBounds, in the module's order, after the argument
  // checks: the window behind the view's address, the override, the flag,
  // the move. Answers the host y at which the window came to rest.
  double Place(NSWindow* window, bool island) {
    HeldWindow held(reinterpret_cast<std::uintptr_t>((__bridge void*)window.contentView));
    EXPECT_EQ(held.window(), Ref(window));
    const Bounds bounds{host_x_, kHostY, kWidth, kHeight};
    EXPECT_TRUE(CanPlace(held, bounds));
    const double top = PrimaryTop();
    const std::optional<Rect> target = TargetFrame(bounds, top);
    EXPECT_TRUE(target.has_value());
    InstallFrameOverride(held.window());
    ApplyIslandFlag(held.window(), island);
    return MoveWindow(held.window(), *target, top);
  }

  // What AppKit asks the window at a screen change or a Space switch.
  NSRect Constrained(NSWindow* window) {
    return [window constrainFrameRect:into_strip_ toScreen:screen_];
  }

  // What the platform makes of the same frame for the window.
  NSRect Platform(NSWindow* window) {
    return reinterpret_cast<ConstrainFn>(PlatformImp())(window, ConstrainSelector(), into_strip_,
                                                        screen_);
  }

  // The frame must be one the platform moves, or keeping it proves nothing.
  ::testing::AssertionResult PlatformMovesTheFrame(NSWindow* window) {
    if (!NSEqualRects(Platform(window), into_strip_)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the platform keeps " << NSStringFromRect(into_strip_).UTF8String;
  }

  static constexpr double kWidth = 300;
  static constexpr double kHeight = 40;
  static constexpr double kHostY = -20;

  NSScreen* screen_ = nil;
  double host_x_ = 0;
  NSRect into_strip_ = NSZeroRect;
};

TEST_F(MacFrameOverride, InstalledOncePerClassKeepingThePlatformConstraint) {
  @autoreleasepool {
    const IMP platform = PlatformImp();
    Class cls = NewWindowClass([NSWindow class]);
    Class sibling = NewWindowClass([NSWindow class]);
    ASSERT_NE(cls, Nil);
    ASSERT_NE(sibling, Nil);
    NSWindow* flagged = NewTestWindow(cls);
    NSWindow* unflagged = NewTestWindow(cls);
    ASSERT_TRUE(PlatformMovesTheFrame(unflagged));

    EXPECT_DOUBLE_EQ(Place(flagged, true), kHostY);
    // The second window finds the class overridden; installing again would
    // keep IslandFrame itself, and the flag off would then never return.
    Place(unflagged, false);

    EXPECT_EQ(OwnConstraint(cls), IslandFrameImp());
    EXPECT_STREQ(
        method_getTypeEncoding(class_getInstanceMethod(cls, ConstrainSelector())),
        method_getTypeEncoding(class_getInstanceMethod([NSWindow class], ConstrainSelector())));
    EXPECT_EQ(OwnConstraint([NSWindow class]), platform);
    EXPECT_EQ(OwnConstraint(sibling), nullptr);

    EXPECT_TRUE(SameRect(Constrained(flagged), into_strip_));
    EXPECT_TRUE(SameRect(Constrained(unflagged), Platform(unflagged)));
  }
}

TEST_F(MacFrameOverride, FlagOnKeepsAFrameInTheMenuBarStripAndOffConstrainsIt) {
  @autoreleasepool {
    Class cls = NewWindowClass([NSWindow class]);
    ASSERT_NE(cls, Nil);
    NSWindow* window = NewTestWindow(cls);
    NSWindow* never_placed = NewTestWindow(cls);
    ASSERT_TRUE(PlatformMovesTheFrame(window));

    EXPECT_DOUBLE_EQ(Place(window, true), kHostY);
    EXPECT_TRUE(SameRect(window.frame, into_strip_));
    EXPECT_TRUE(SameRect(Constrained(window), into_strip_));

    Place(window, false);
    EXPECT_TRUE(SameRect(Constrained(window), Platform(window)));
    // Overridden class, no flag of its own: the platform's rules.
    EXPECT_TRUE(SameRect(Constrained(never_placed), Platform(never_placed)));

    EXPECT_DOUBLE_EQ(Place(window, true), kHostY);
    EXPECT_TRUE(SameRect(Constrained(window), into_strip_));
  }
}

// The space behaviour involves no constraint, so it runs without a screen.
class MacIslandFlag : public MacFrameOverride {
 protected:
  bool NeedsScreen() const override { return false; }
};

TEST_F(MacIslandFlag, CollectionBehaviourIsStationaryWhileFlaggedAndRestoredAfter) {
  @autoreleasepool {
    Class cls = NewWindowClass([NSWindow class]);
    ASSERT_NE(cls, Nil);
    NSWindow* window = NewTestWindow(cls);
    const NSWindowCollectionBehavior before =
        NSWindowCollectionBehaviorManaged | NSWindowCollectionBehaviorFullScreenAuxiliary;
    const NSWindowCollectionBehavior stationary =
        NSWindowCollectionBehaviorStationary | NSWindowCollectionBehaviorFullScreenAuxiliary;
    window.collectionBehavior = before;

    Place(window, true);
    EXPECT_EQ(window.collectionBehavior, stationary);
    Place(window, true);
    EXPECT_EQ(window.collectionBehavior, stationary);
    Place(window, false);
    EXPECT_EQ(window.collectionBehavior, before);
    Place(window, false);
    EXPECT_EQ(window.collectionBehavior, before);
  }
}

TEST_F(MacFrameOverride, WindowObservedAfterPlacement) {
  @autoreleasepool {
    Class cls = NewWindowClass([NSWindow class]);
    ASSERT_NE(cls, Nil);
    NSWindow* window = NewTestWindow(cls);
    ASSERT_TRUE(PlatformMovesTheFrame(window));
    EXPECT_DOUBLE_EQ(Place(window, true), kHostY);
    {
      Observation observation(window);
      ASSERT_NE(object_getClass(window), cls) << "observing did not derive a class";
      ASSERT_EQ([window class], cls);
      // The derived class inherits the override.
      EXPECT_TRUE(SameRect(Constrained(window), into_strip_));

      // Placed in the derived class: it keeps the platform's constraint,
      // never IslandFrame, or the flag off would never return.
      Place(window, false);
      EXPECT_EQ(OwnConstraint(object_getClass(window)), IslandFrameImp());
      EXPECT_TRUE(SameRect(Constrained(window), Platform(window)));
      EXPECT_DOUBLE_EQ(Place(window, true), kHostY);
      EXPECT_TRUE(SameRect(Constrained(window), into_strip_));
    }
    ASSERT_EQ(object_getClass(window), cls) << "the end of the observation kept the class";
    EXPECT_TRUE(SameRect(Constrained(window), into_strip_));
    Place(window, false);
    EXPECT_TRUE(SameRect(Constrained(window), Platform(window)));
  }
}

TEST_F(MacFrameOverride, WindowObservedAfterPlacementWithTheFlagOffBeforeItIsPlacedAgain) {
  @autoreleasepool {
    Class cls = NewWindowClass([NSWindow class]);
    ASSERT_NE(cls, Nil);
    NSWindow* window = NewTestWindow(cls);
    ASSERT_TRUE(PlatformMovesTheFrame(window));
    Place(window, false);
    Observation observation(window);
    ASSERT_NE(object_getClass(window), cls) << "observing did not derive a class";
    // The derived class keeps nothing yet: the nearest overridden class's
    // constraint applies, not every frame let through.
    EXPECT_TRUE(SameRect(Constrained(window), Platform(window)));
  }
}

// Observed as it is first placed, the window is overridden in the class the
// runtime derived; once the observation ends it is back in its own class,
// which must carry the override too, or the next constraint pushes a flagged
// window below the menu bar.
TEST_F(MacFrameOverride, WindowObservedDuringItsFirstPlacementKeepsItsFlagAfterTheObservationEnds) {
  struct Case {
    const char* name;
    Class base;
    CGFloat shift;  // of the class's own constraint
  } cases[] = {
      {"plain", [NSWindow class], 0},
      {"own constraint", [PerchTestShiftingWindow class], 3},
  };
  for (const Case& c : cases) {
    @autoreleasepool {
      Class cls = NewWindowClass(c.base);
      ASSERT_NE(cls, Nil) << c.name;
      NSWindow* window = NewTestWindow(cls);
      ASSERT_TRUE(PlatformMovesTheFrame(window)) << c.name;
      Observation observation(window);
      ASSERT_NE(object_getClass(window), cls) << c.name << ": observing did not derive a class";
      ASSERT_EQ([window class], cls) << c.name;

      EXPECT_DOUBLE_EQ(Place(window, true), kHostY) << c.name;
      EXPECT_EQ(OwnConstraint(object_getClass(window)), IslandFrameImp()) << c.name;
      EXPECT_EQ(OwnConstraint(cls), IslandFrameImp()) << c.name;
      EXPECT_TRUE(SameRect(Constrained(window), into_strip_)) << c.name << ", observed";

      observation.End();
      ASSERT_EQ(object_getClass(window), cls)
          << c.name << ": the end of the observation kept the class";
      EXPECT_TRUE(SameRect(Constrained(window), into_strip_)) << c.name << ", observation ended";

      // The flag off: the class's own constraint and the platform's, once.
      Place(window, false);
      EXPECT_TRUE(SameRect(Constrained(window), ShiftedRight(Platform(window), c.shift)))
          << c.name << ", flag off";
      // Observed again, into the class derived before.
      Observation again(window);
      EXPECT_TRUE(SameRect(Constrained(window), ShiftedRight(Platform(window), c.shift)))
          << c.name << ", flag off, observed again";
    }
  }
}

TEST_F(MacFrameOverride, SubclassWithItsOwnConstraintGetsItAndThePlatformsOnce) {
  @autoreleasepool {
    // Below the host's class, so the override goes onto a class of the
    // test's own and the host's constraint is what it keeps.
    Class cls = NewWindowClass([PerchTestShiftingWindow class]);
    ASSERT_NE(cls, Nil);
    Class below = NewWindowClass(cls);
    ASSERT_NE(below, Nil);
    NSWindow* window = NewTestWindow(cls);
    NSWindow* never_placed = NewTestWindow(below);
    ASSERT_TRUE(PlatformMovesTheFrame(window));

    Place(window, false);
    EXPECT_TRUE(SameRect(Constrained(window), ShiftedRight(Platform(window), 3)));
    // Inheriting IslandFrame without a flag: the constraint it inherits.
    EXPECT_TRUE(SameRect(Constrained(never_placed), ShiftedRight(Platform(never_placed), 3)));

    EXPECT_DOUBLE_EQ(Place(window, true), kHostY);
    EXPECT_TRUE(SameRect(Constrained(window), into_strip_));
  }
}

TEST_F(MacFrameOverride, OwnConstraintBelowAnOverriddenClassReachesThePlatformOnce) {
  @autoreleasepool {
    NSWindow* base_window = NewTestWindow([PerchTestChainBase class]);
    ASSERT_TRUE(PlatformMovesTheFrame(base_window));
    Place(base_window, false);
    EXPECT_EQ(OwnConstraint([PerchTestChainBase class]), IslandFrameImp());

    // Its own constraint sends to super, which reaches IslandFrame on the
    // overridden class above for the same window: that call must go on with
    // the platform's constraint, not start over.
    Class cls = NewWindowClass([PerchTestChainShifting class]);
    ASSERT_NE(cls, Nil);
    NSWindow* window = NewTestWindow(cls);
    Place(window, false);
    EXPECT_TRUE(SameRect(Constrained(window), ShiftedRight(Platform(window), 5)));
    EXPECT_TRUE(SameRect(Constrained(base_window), Platform(base_window)));

    EXPECT_DOUBLE_EQ(Place(window, true), kHostY);
    EXPECT_TRUE(SameRect(Constrained(window), into_strip_));
  }
}

}  // namespace
}  // namespace perch
