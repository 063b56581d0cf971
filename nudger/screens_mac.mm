#include "nudger/screens_mac.h"

#import <AppKit/AppKit.h>

#include <memory>

namespace nudger {
namespace {

Rect rect_from(NSRect rect) {
  return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

// Each accessor is one AppKit query, made only when the report builder asks.
class AppKitScreen : public Screen {
 public:
  explicit AppKitScreen(NSScreen* screen) : screen_(screen) {}

  double top_inset() override { return screen_.safeAreaInsets.top; }
  std::optional<Rect> top_left_area() override {
    return area_unless_zero(rect_from(screen_.auxiliaryTopLeftArea));
  }
  std::optional<Rect> top_right_area() override {
    return area_unless_zero(rect_from(screen_.auxiliaryTopRightArea));
  }
  NumberEntry number() override {
    id entry = screen_.deviceDescription[@"NSScreenNumber"];
    if (entry == nil) return NoEntry{};
    if (![entry isKindOfClass:[NSNumber class]]) return NotANumber{};
    return static_cast<std::int64_t>([(NSNumber*)entry integerValue]);
  }

 private:
  NSScreen* screen_;
};

}  // namespace

ScreenList appkit_screens() {
  ScreenList screens;
  for (NSScreen* screen in NSScreen.screens) {
    screens.push_back(std::make_unique<AppKitScreen>(screen));
  }
  return screens;
}

}  // namespace nudger
