#pragma once
#include "nudger/screen.h"

namespace nudger {

// One screen per monitor of the X server named by the environment, in the
// server's order; empty when no X display can be reached or it lacks RandR
// monitors.
ScreenList x_monitor_screens();

}  // namespace nudger
