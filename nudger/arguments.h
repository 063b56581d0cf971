#pragma once
#include <span>

namespace nudger {

// True when the command line asks for the display report: some argument (the
// program name excluded) is exactly "--displays". Anything else selects the
// cue loop.
bool wants_display_report(std::span<const char* const> arguments);

}  // namespace nudger
