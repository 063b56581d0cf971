/*
 * Orders a rectangle's x edges, so that x 10 with width -4 spans 6 to 10, and maps the zero
 * rectangle to absence.
 */
#include "nudger/screen.h"

#include <algorithm>

namespace nudger {

double min_x(const Rect& rect) { return std::min(rect.x, rect.x + rect.width); }

double max_x(const Rect& rect) { return std::max(rect.x, rect.x + rect.width); }

std::optional<Rect> area_unless_zero(const Rect& rect) {
  // All four must be zero; an empty area at another origin is kept.
  if (rect.x == 0 && rect.y == 0 && rect.width == 0 && rect.height == 0) {
    return std::nullopt;
  }
  return rect;
}

}  // namespace nudger
