#pragma once
// What each backend of the watch builds on: the parent it watches.
#include <sys/types.h>

#include <chrono>
#include <optional>

namespace helpers {

// The host named by kHostPidVariable's value: digits only, no sign, no
// leading zero, above 1 and within pid_t. Anything else names no one.
std::optional<pid_t> namedHost(const char* value);

// Whether a process of that id is there (a zombie counts).
bool processExists(pid_t pid);

// Notes this process's parent now as the one to watch, and answers it. When
// the environment names a host that is not that parent, ends the process if
// no such process is there (the host has gone, and this process was handed
// to another), and otherwise notes it to be watched beside the parent.
pid_t rememberParent();

// The host to watch beside the parent, or 0 when the parent is the host or
// none is named.
pid_t hostBesideParent();

// Whether the named host watched beside the parent has ended, asked of the
// kernel now, without waiting: false when no such host is watched.
bool namedHostEndedNow();

// Sets how long a save may still run once the parent has gone.
void setSaveBound(std::chrono::milliseconds bound);

// Called by a backend's watch thread once the parent has gone: ends the
// process now or, while a save is under way, as soon as it is done and at
// the latest once the save bound has passed. Never returns.
[[noreturn]] void parentEnded();

}  // namespace helpers
