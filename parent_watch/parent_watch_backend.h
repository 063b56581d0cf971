#pragma once
// What each backend of the watch builds on: the parent it watches.
#include <sys/types.h>

namespace helpers {

// Notes this process's parent now as the one to watch, and answers it.
pid_t rememberParent();

// Called by a backend once the parent has gone, from a signal handler or a
// thread of its own: ends the process now, or as soon as no save is under
// way. Safe in a signal handler.
void parentEnded();

}  // namespace helpers
