#pragma once
// A test seam: the points where the parent's end and a save meet, so that a
// test can hold one side there while the other runs. Production code sets
// no hook.

namespace helpers {

enum class WatchStep {
  kEndSeen,          // the watch has seen the end, not yet noted it
  kEndCountedSaves,  // the end is noted and the saves under way counted
  kSaveCountedIn,    // a save has counted itself in, not yet looked for an end
};

using WatchStepHook = void (*)(WatchStep);

// Sets the process's hook (nullptr for none).
void setWatchStepHook(WatchStepHook hook);

// Runs the hook, if any.
void runWatchStep(WatchStep step);

}  // namespace helpers
