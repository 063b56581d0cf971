/*
 * Gives the compiler the types and selectors for the application object, screens, haptic feedback,
 * views and windows. Nothing is implemented here, so the classes themselves have to come from
 * elsewhere at link time. Callers start from class properties such as screens or defaultPerformer,
 * or go from a view to its window. Calls are compiled from these declarations, so integer widths,
 * field order and selector spelling must match the framework's.
 */
#pragma once
// The AppKit classes that the backends call, as the public API reference
// declares them for an x86-64 macOS target.
#include <Foundation/Foundation.h>

typedef NSInteger NSApplicationActivationPolicy;
// The fixed underlying type gives the constants the same width and signedness as the typedef that
// methods take.
enum : NSApplicationActivationPolicy {
  NSApplicationActivationPolicyRegular = 0,
  NSApplicationActivationPolicyAccessory = 1,
  NSApplicationActivationPolicyProhibited = 2,
};

@interface NSApplication : NSObject
@property(class, readonly, strong) NSApplication *_Nonnull sharedApplication;
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
@end

typedef struct NSEdgeInsets {
  // Brace initialisers follow this order, so {32, 0, 0, 0} is an inset of 32 at the top.
  CGFloat top;
  CGFloat left;
  CGFloat bottom;
  CGFloat right;
} NSEdgeInsets;

typedef NSString *NSDeviceDescriptionKey;

@interface NSScreen : NSObject
@property(class, readonly, copy) NSArray<NSScreen *> *_Nonnull screens;
@property(readonly) NSRect frame;
@property(readonly) NSEdgeInsets safeAreaInsets;
@property(readonly) NSRect auxiliaryTopLeftArea;
@property(readonly) NSRect auxiliaryTopRightArea;
@property(readonly, copy) NSDictionary<NSDeviceDescriptionKey, id> *_Nonnull deviceDescription;
@end

typedef NSInteger NSHapticFeedbackPattern;
enum : NSHapticFeedbackPattern {
  NSHapticFeedbackPatternGeneric = 0,
  NSHapticFeedbackPatternAlignment = 1,
  NSHapticFeedbackPatternLevelChange = 2,
};

typedef NSUInteger NSHapticFeedbackPerformanceTime;
enum : NSHapticFeedbackPerformanceTime {
  NSHapticFeedbackPerformanceTimeDefault = 0,
  NSHapticFeedbackPerformanceTimeNow = 1,
  NSHapticFeedbackPerformanceTimeDrawCompleted = 2,
};

// The manager hands out its performer as an id of this protocol, so callers depend on this one
// method and not on a concrete class.
@protocol NSHapticFeedbackPerformer
- (void)performFeedbackPattern:(NSHapticFeedbackPattern)pattern
               performanceTime:(NSHapticFeedbackPerformanceTime)performanceTime;
@end

@interface NSHapticFeedbackManager : NSObject
@property(class, readonly, strong) id<NSHapticFeedbackPerformer> _Nonnull defaultPerformer;
@end

typedef NSUInteger NSWindowCollectionBehavior;
// Each value above Default is a separate bit, so behaviours combine with OR: CanJoinAllSpaces with
// Stationary is 1 | 16 = 17.
enum : NSWindowCollectionBehavior {
  NSWindowCollectionBehaviorDefault = 0,
  NSWindowCollectionBehaviorCanJoinAllSpaces = 1 << 0,
  NSWindowCollectionBehaviorMoveToActiveSpace = 1 << 1,
  NSWindowCollectionBehaviorManaged = 1 << 2,
  NSWindowCollectionBehaviorTransient = 1 << 3,
  NSWindowCollectionBehaviorStationary = 1 << 4,
};

// NSView names NSWindow before its interface appears, so the forward declaration is needed.
@class NSWindow;

@interface NSView : NSObject
@property(readonly, weak) NSWindow *_Nullable window;
@end

@interface NSWindow : NSObject
@property(readonly) NSRect frame;
// Writable, unlike frame, which changes through setFrame:display:. Assigning replaces the whole
// mask, so keeping the other bits means reading it first.
@property NSWindowCollectionBehavior collectionBehavior;
- (void)setFrame:(NSRect)frameRect display:(BOOL)flag;
- (NSRect)constrainFrameRect:(NSRect)frameRect toScreen:(NSScreen *_Nullable)screen;
@end
