#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace nudger {

// A rectangle in screen points, origin and size as the platform reports them.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Least and greatest x of a rectangle whatever the sign of its width, as the
// platform's rectangle helpers read them.
double min_x(const Rect& rect);
double max_x(const Rect& rect);

// AppKit reports a missing auxiliary area as the zero rectangle rather than as
// an optional; this turns that convention into absence.
std::optional<Rect> area_unless_zero(const Rect& rect);

// What a screen's device description holds under its display-number key.
struct NoEntry {};
struct NotANumber {};
using NumberEntry = std::variant<NoEntry, std::int64_t, NotANumber>;

// One display as the report needs it. Each accessor is a separate platform
// query, so the report builder decides which are asked and in which order.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual double top_inset() = 0;
  virtual std::optional<Rect> top_left_area() = 0;
  virtual std::optional<Rect> top_right_area() = 0;
  virtual NumberEntry number() = 0;
};

using ScreenList = std::vector<std::unique_ptr<Screen>>;

}  // namespace nudger
