#pragma once
// What each backend of the watch builds on: the parent it watches.
#include <sys/types.h>

namespace helpers {

// Notes this process's parent now as the one to watch, and answers it.
pid_t rememberParent();

}  // namespace helpers
