#include "nudger/report_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace nudger {

std::optional<std::string> report_line(std::span<const ScreenRecord> records) {
  nlohmann::json report = nlohmann::json::array();
  for (const ScreenRecord& record : records) {
    // The JSON writer would silently turn these into null, which a host
    // reading numbers cannot tell from a real measurement.
    if (!std::isfinite(record.notch_width) || !std::isfinite(record.notch_height)) {
      return std::nullopt;
    }
    report.push_back({{"id", record.id},
                      {"notchWidth", record.notch_width},
                      {"notchHeight", record.notch_height}});
  }
  // No indent: compact text with no whitespace and no line break inside.
  return report.dump() + '\n';
}

}  // namespace nudger
