#include "nudger/display_report.h"

namespace nudger {
namespace {

std::int64_t id_from(const NumberEntry& entry) {
  if (const auto* number = std::get_if<std::int64_t>(&entry)) return *number;
  return 0;
}

}  // namespace

ScreenRecord describe_screen(Screen& screen) {
  ScreenRecord record;
  record.notch_height = screen.top_inset();
  // A top inset of zero or less means no housing, so the areas are not asked.
  if (record.notch_height > 0) {
    if (const auto left = screen.top_left_area()) {
      if (const auto right = screen.top_right_area()) {
        // Kept as computed, sign included: the host decides what a
        // negative gap means.
        record.notch_width = min_x(*right) - max_x(*left);
      }
    }
  }
  record.id = id_from(screen.number());
  return record;
}

std::vector<ScreenRecord> build_report(const ScreenList& screens) {
  std::vector<ScreenRecord> records;
  records.reserve(screens.size());
  for (const auto& screen : screens) records.push_back(describe_screen(*screen));
  return records;
}

}  // namespace nudger
