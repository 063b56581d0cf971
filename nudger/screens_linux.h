#pragma once
#include <optional>

#include "nudger/screen.h"

namespace nudger {

// One screen per monitor of the X server named by the environment, in the
// server's order. Nothing when the server cannot be asked: no display, a
// connection that breaks part-way, or no RandR 1.5 monitors.
std::optional<ScreenList> x_monitor_screens();

}  // namespace nudger
