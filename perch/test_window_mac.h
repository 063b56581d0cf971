#pragma once
// A window for the Mac tests: framed but never shown, so a Mac without anyone
// at it runs them, and kept by its owner rather than released when closed.
#import <AppKit/AppKit.h>

namespace perch::testing {

inline NSWindow* NewTestWindow(Class cls = [NSWindow class]) {
  NSWindow* window = [[cls alloc] initWithContentRect:NSMakeRect(0, 0, 200, 100)
                                            styleMask:NSWindowStyleMaskTitled
                                              backing:NSBackingStoreBuffered
                                                defer:YES];
  window.releasedWhenClosed = NO;
  return window;
}

}  // namespace perch::testing
