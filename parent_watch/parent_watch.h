#pragma once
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

}  // namespace helpers
