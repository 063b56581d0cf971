#pragma once
#include <optional>
#include <span>
#include <string>

#include "nudger/display_report.h"

namespace nudger {

// The report as one line: compact JSON text and a single line feed. Doubles
// are written in a form that parses back to the same value. A record holding
// an infinity or NaN cannot be written as a JSON number, so the whole report
// is refused (nullopt) and the caller writes nothing, the same outcome as any
// other serialisation failure.
std::optional<std::string> report_line(std::span<const ScreenRecord> records);

}  // namespace nudger
