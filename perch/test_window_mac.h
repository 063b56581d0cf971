#pragma once
// A window for the Mac tests: framed but never shown, so a Mac without anyone
// at it runs them, and kept by its owner rather than released when closed.
// Neither restorable, animated nor tabbed: AppKit holds such a window (and its
// views) past its close for each of those, which a test of what a close
// frees cannot wait out.
#import <AppKit/AppKit.h>

namespace perch::testing {

inline NSWindow* NewTestWindow(Class cls = [NSWindow class]) {
  NSWindow* window = [[cls alloc] initWithContentRect:NSMakeRect(0, 0, 200, 100)
                                            styleMask:NSWindowStyleMaskTitled
                                              backing:NSBackingStoreBuffered
                                                defer:YES];
  window.releasedWhenClosed = NO;
  window.restorable = NO;
  window.animationBehavior = NSWindowAnimationBehaviorNone;
  window.tabbingMode = NSWindowTabbingModeDisallowed;
  return window;
}

}  // namespace perch::testing
