#pragma once
#include <cstdint>
#include <vector>

#include "nudger/screen.h"

namespace nudger {

// Width reported for a display whose camera housing cannot be measured.
inline constexpr double kDefaultNotchWidth = 200;

// One display in the report: its number and the camera housing's size.
struct ScreenRecord {
  std::int64_t id = 0;
  double notch_width = kDefaultNotchWidth;
  double notch_height = 0;

  friend bool operator==(const ScreenRecord&, const ScreenRecord&) = default;
};

// Reads one screen in the platform's query order: inset, then the left area
// (only for a positive inset), the right area (only when the left exists),
// then the number.
ScreenRecord describe_screen(Screen& screen);

// One record per screen, in list order.
std::vector<ScreenRecord> build_report(const ScreenList& screens);

}  // namespace nudger
