#pragma once
// The window system of the simulation: screens with a strip along their top
// edge, windows whose setFrame:display: goes through the frame constraint that
// their class answers for, the application's list of its windows, each with a
// content view and views inside it, windows that the host closes, the
// run-time subclassing that the platform does to a window it starts
// observing, and autorelease pools.
// Coordinates are screen coordinates: origin at the bottom-left of the
// primary screen, y growing upwards.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "perch/sim/runtime.h"

namespace simkit {

struct Screen : Object {
  Rect frame;
  // Height of the strip at the top that the platform's constraint keeps
  // windows below (the menu bar).
  double strip = 0;
};

// Windows and views each sit on a page of their own. A freed one's page is
// made unreadable and never handed out again, so touching a window or view
// after it was freed faults at once, in every build, as messaging a freed
// object does on the platform; and the address of a freed view never comes
// to name a later one.
struct OwnPage {
  static void* operator new(std::size_t size);
  static void operator delete(void* object);
};

struct View;

struct Window : Object, OwnPage {
  Rect frame;
  std::uint64_t collectionBehavior = 0;
  // How many times setFrame:display: reached the window.
  int setFrameCount = 0;
  // How many times the platform's constraint ran for the window.
  int platformConstraintCount = 0;
  // Made with the window, as the platform makes one for every window.
  View* contentView = nullptr;
};

struct View : Object, OwnPage {
  Window* window = nullptr;
  std::vector<View*> subviews;
};

struct ScreenLayout {
  Rect frame;
  double strip = 0;
};

// The base window class, whose constraint is the platform's.
Class* WindowClass();
Selector ConstrainFrameSelector();
// The type encoding of constrainFrameRect:toScreen: on x86-64.
const char* ConstrainFrameTypes();
// The platform's constraint: keeps the top edge of the frame below the strip
// of the given screen; without a screen the frame passes unchanged.
Rect PlatformConstrainFrame(void* self, Selector cmd, Rect proposed, void* screen);

// A window class of the host's own whose constrainFrameRect:toScreen: sends
// to super first and then moves the answer `shift` points right, as a
// subclass written against the platform would. Null when the name is taken,
// the superclass is not a window class, or the simulation has no such
// implementation left to give.
Class* DefineShiftingClass(std::string_view name, Class* superclass, double shift);

// Replaces the screen list; the first screen is the primary one.
void SetScreens(const std::vector<ScreenLayout>& screens);
const std::vector<Screen*>& Screens();

// A new window with its content view, last in the application's windows.
// Null when cls is not a window class.
Window* CreateWindow(Class* cls, Rect frame, std::uint64_t collectionBehavior);
// A new view inside the window's content view, or in no window for null.
View* CreateView(Window* window);
// A new view inside the given one, in its window; in no window for null.
View* CreateSubview(View* superview);
// The application's current windows, in the order they were made. Like the
// platform's list, it is handed out autoreleased (see AutoreleasedUnpooled).
const std::vector<Window*>& ApplicationWindows();
// Closes the window as a host does: it leaves the application's windows, and
// it and every view inside it are freed.
void CloseWindow(Window& window);

// setFrame:display:, with the frame first passed through the constraint that
// the window's class answers for, against the screen the frame lies on most.
void SetFrameDisplay(Window& window, Rect frame);

// Derives a subclass of the window's current class at run time and moves the
// window into it, as the platform does when it starts observing an object.
// The derived class reports the class the window had before any observation.
Class* DeriveClassForObserving(Window& window);
// Moves an observed window back into the class it had before it was first
// observed, as the platform does when the last observation ends; answers that
// class, or null when the window was not observed.
Class* EndObserving(Window& window);

// True only on the process's main thread.
bool IsMainThread();

// Autorelease pools, per thread. What the window system hands out
// autoreleased is drained with the innermost pool; with none in place it is
// never drained, as on a platform thread that runs no run loop, and counted.
void PushAutoreleasePool();
void PopAutoreleasePool();
// How many things this thread autoreleased with no pool in place.
std::uint64_t AutoreleasedUnpooled();

}  // namespace simkit
