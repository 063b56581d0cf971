#pragma once
// The per-class replacement of constrainFrameRect:toScreen: and the
// per-window island flag that let a placed window keep a frame the platform's
// constraint would move. All state lives in associations on the window and
// on its class.
#include "perch/platform.h"

namespace perch {

// Replaces the constraint of the window's exact class with IslandFrame, once
// per class, keeping the implementation that applied before. A window under
// observation sits in a class derived for it and reports the class it came
// from; that class gets the override as well, since the window goes back into
// it when the observation ends.
void InstallFrameOverride(ObjectRef window);

// Records the flag on the window; while it is on, the window's space
// behaviour is stationary, and the bits it had before come back when it goes
// off.
void ApplyIslandFlag(ObjectRef window, bool island);

// What a window of an overridden class answers to constrainFrameRect:toScreen:
// a flagged window keeps the proposed frame, any other gets the kept
// implementation of its class, or of its nearest overridden ancestor when its
// class keeps none (one derived at run time after the override went in). Sent
// again for the same window from inside a kept implementation (a super send),
// it goes on with the kept implementation of the next overridden class above.
Rect IslandFrame(ObjectRef window, SelectorRef cmd, Rect proposed, ObjectRef screen);

}  // namespace perch
