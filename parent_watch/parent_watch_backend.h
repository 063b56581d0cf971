#pragma once
// What each backend of the watch builds on: the parent it watches.
#include <sys/types.h>

#include <chrono>
#include <optional>

namespace helpers {

// The host named by kHostPidVariable's value: digits only, no sign, no
// leading zero, above 1 and within pid_t. Anything else names no one.
std::optional<pid_t> namedHost(const char* value);

// Notes this process's parent now as the one to watch, and answers it. Ends
// the process when the host that the environment names is not that parent:
// it has gone, and this process was handed to another.
pid_t rememberParent();

// Sets how long a save may still run once the parent has gone.
void setSaveBound(std::chrono::milliseconds bound);

// Called by a backend's watch thread once the parent has gone: ends the
// process now or, while a save is under way, as soon as it is done and at
// the latest once the save bound has passed. Never returns.
[[noreturn]] void parentEnded();

}  // namespace helpers
