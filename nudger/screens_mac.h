#pragma once
#include "nudger/screen.h"

namespace nudger {

// One screen per entry of AppKit's screen list, in its order, read once.
ScreenList appkit_screens();

}  // namespace nudger
