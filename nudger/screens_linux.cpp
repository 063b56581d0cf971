#include "nudger/screens_linux.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace nudger {
namespace {

// X monitors have no camera housing and no safe area, so only the number is
// real: the XID of the monitor's first output, when it has one.
class MonitorScreen : public Screen {
 public:
  explicit MonitorScreen(NumberEntry number) : number_(number) {}

  double top_inset() override { return 0; }
  std::optional<Rect> top_left_area() override { return std::nullopt; }
  std::optional<Rect> top_right_area() override { return std::nullopt; }
  NumberEntry number() override { return number_; }

 private:
  NumberEntry number_;
};

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

struct MonitorsFreer {
  void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};

// Monitors arrived with RandR 1.5; asking an older server would raise a
// protocol error, which Xlib reports on stderr.
bool has_monitors(Display* display) {
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  return XRRQueryExtension(display, &event_base, &error_base) &&
         XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

}  // namespace

ScreenList x_monitor_screens() {
  ScreenList screens;
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display || !has_monitors(display.get())) return screens;

  int count = 0;
  const std::unique_ptr<XRRMonitorInfo, MonitorsFreer> monitors(
      XRRGetMonitors(display.get(), DefaultRootWindow(display.get()), True, &count));
  if (!monitors) return screens;

  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& monitor = monitors.get()[i];
    NumberEntry number = NoEntry{};
    if (monitor.noutput > 0) number = static_cast<std::int64_t>(monitor.outputs[0]);
    screens.push_back(std::make_unique<MonitorScreen>(number));
  }
  return screens;
}

}  // namespace nudger
