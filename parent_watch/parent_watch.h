#pragma once
#include <chrono>
#include <functional>
// A helper ends with the process that started it, however that one ends: a
// host that is killed runs no cleanup, so the helper has to notice by itself.
// One backend per platform: parent_watch_linux.cpp, parent_watch_mac.cc.

namespace helpers {

// The exit status of a helper whose parent has gone; no one reads it.
inline constexpr int kParentGoneStatus = 3;

// Where a host names itself to the helpers it starts (a process id in
// decimal), so that a helper that starts after its host has gone knows it:
// getppid() then names whoever took it in. A value that is not a plain
// process id above 1 is ignored, as if it were not set.
inline constexpr const char* kHostPidVariable = "TIDEWELL_HOST_PID";

// How long a save under way when the parent goes may still take before the
// process ends anyway: a save that hangs in its file system cannot keep a
// helper, and the list lock it holds, alive for long.
inline constexpr std::chrono::milliseconds kSaveBoundAfterParent{5000};

// Starts the watch: from here on this process ends within moments of its
// parent's end, whatever step it is in, waits in the file system included.
// Call it first in main, before any other thread starts and before any
// step that waits. Where the parent has gone already, or is not the host
// that kHostPidVariable names, ends the process at once.
void watchParent(std::chrono::milliseconds saveBound = kSaveBoundAfterParent);

// Whether the parent that watchParent() saw has gone since; false before
// the watch started.
bool parentGone();

// Runs one save with the end that the parent's going brings held off until
// it is done, or until saveBound has passed since that end: a save once
// begun finishes, so that what the store holds and what the run did agree.
// The process then ends as the save returns. A save asked for after the
// end was noted does not begin: the process ends instead.
bool finishBeforeEnding(const std::function<bool()>& save);

}  // namespace helpers
