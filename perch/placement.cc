#include "perch/placement.h"

#include <cmath>

#include "perch/live_view.h"

namespace perch {
namespace {

// Off the main thread the application's windows cannot be listed safely, and
// a handle that cannot be checked is not touched either: it names no view
// there, and the call fails the live-window test.
ObjectRef RetainLiveWindow(std::uint64_t view_address) {
  if (!platform::IsMainThread()) return nullptr;
  return platform::RetainWindowOfView(FindLiveView(view_address));
}

}  // namespace

HeldWindow::HeldWindow(std::uint64_t view_address) : window_(RetainLiveWindow(view_address)) {}

HeldWindow::~HeldWindow() {
  if (window_ != nullptr) platform::Release(window_);
}

bool CanPlace(const HeldWindow& held, const Bounds& bounds) {
  return held.window() != nullptr && bounds.width > 0 && bounds.height > 0;
}

double PrimaryTop() {
  std::optional<Rect> primary = platform::PrimaryScreenFrame();
  return primary ? primary->y + primary->height : 0;
}

Rect ScreenFrameOf(const Bounds& bounds, double primary_top) {
  return {bounds.x, primary_top - bounds.y - bounds.height, bounds.width, bounds.height};
}

double HostTopOf(const Rect& frame, double primary_top) {
  return primary_top - (frame.y + frame.height);
}

std::optional<Rect> TargetFrame(const Bounds& bounds, double primary_top) {
  Rect target = ScreenFrameOf(bounds, primary_top);
  // A sum of two numbers is finite only when both are (an infinity or NaN
  // carries through, and opposite infinities give NaN), so the far edges'
  // two tests cover the origin and the size as well.
  if (!std::isfinite(target.x + target.width) || !std::isfinite(target.y + target.height)) {
    return std::nullopt;
  }
  return target;
}

double MoveWindow(ObjectRef window, const Rect& target, double primary_top) {
  Rect frame = platform::Frame(window);
  // Sending the same frame again would still make the platform redisplay.
  if (!(frame == target)) {
    platform::SetFrame(window, target);
    // The constraint may have put it elsewhere.
    frame = platform::Frame(window);
  }
  return HostTopOf(frame, primary_top);
}

}  // namespace perch
