#pragma once
// Placing a window at a frame given in host coordinates: x as the platform's
// global x, y measured downwards from the top of the primary screen to the
// window's top edge.
#include <cstdint>
#include <optional>

#include "perch/platform.h"

namespace perch {

struct Bounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The window of the view behind a native handle, held for one call and
// released on every path out of it. Only a handle that names the content view
// of one of the application's current windows, or a view inside one, is
// taken (see FindLiveView), and only on the main thread; any other holds no
// window. The view itself is only asked for its window, at once, so it is
// not held.
class HeldWindow {
 public:
  explicit HeldWindow(std::uint64_t view_address);
  ~HeldWindow();
  HeldWindow(const HeldWindow&) = delete;
  HeldWindow& operator=(const HeldWindow&) = delete;

  ObjectRef window() const { return window_; }

 private:
  ObjectRef window_;
};

// A window is held and the size is positive, tested in that order. A window
// is held only on the main thread, so this asks for no thread of its own.
bool CanPlace(const HeldWindow& held, const Bounds& bounds);

// Top edge of the primary screen in screen coordinates; 0 without screens.
double PrimaryTop();
Rect ScreenFrameOf(const Bounds& bounds, double primary_top);
double HostTopOf(const Rect& frame, double primary_top);

// The screen frame to place a window at, or none when finite bounds still
// give a frame whose origin or far edges are not finite (say y = 1e308 with
// height = 1e308), which the platform cannot place.
std::optional<Rect> TargetFrame(const Bounds& bounds, double primary_top);

// Moves the window to the target frame unless it is there already, and
// answers the host y at which its top edge came to rest.
double MoveWindow(ObjectRef window, const Rect& target, double primary_top);

}  // namespace perch
