#pragma once
#include <functional>

#include "platform.h"

namespace linkstamp {

inline constexpr Seconds kWaitLimit{25.0};
inline constexpr Seconds kRunLoopSlice{0.02};

// Keeps the main queue turning in short slices until the condition holds;
// ends the run with "reminders_timeout" when it still does not hold once the
// limit has passed. The condition is tested once more after the last slice,
// so an answer that arrives in it still counts.
void waitUntil(const Platform& platform, const std::function<bool()>& condition);

}  // namespace linkstamp
