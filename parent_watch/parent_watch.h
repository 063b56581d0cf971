#pragma once
#include <functional>
// A helper ends with the process that started it, however that one ends: a
// host that is killed runs no cleanup, so the helper has to notice by itself.
// One backend per platform: parent_watch_linux.cpp, parent_watch_mac.cc.

namespace helpers {

// The exit status of a helper whose parent has gone; no one reads it.
inline constexpr int kParentGoneStatus = 3;

// Starts the watch: from here on this process ends within moments of its
// parent's end, whatever step it is in. Call it first in main, before any
// step that waits. Where the parent has gone already, ends the process at
// once.
void watchParent();

// Whether the parent that watchParent() saw has gone since; false before
// the watch started.
bool parentGone();

// Runs one save with the end that the parent's going brings held off until
// it is done: a save once begun finishes, so that what the store holds and
// what the run did agree. The process then ends as the save returns.
bool finishBeforeEnding(const std::function<bool()>& save);

}  // namespace helpers
