#pragma once
#include <functional>

#include "platform.h"

namespace linkstamp {

inline constexpr Seconds kWaitLimit{25.0};
inline constexpr Seconds kRunLoopSlice{0.02};

// Keeps the main queue turning in short slices until the condition holds or
// the limit has passed; true when it holds. The condition is tested once
// more after the last slice, so an answer that arrives in it still counts.
[[nodiscard]] bool waitAtMostTheLimit(const Platform& platform, const std::function<bool()>& condition);

// The same wait up to a deadline on the platform's clock, for waits in turn
// that share one limit.
[[nodiscard]] bool waitUntilDeadline(const Platform& platform, Seconds deadline,
                                     const std::function<bool()>& condition);

// The same wait, ending the run with "reminders_timeout" when the condition
// still does not hold.
void waitUntil(const Platform& platform, const std::function<bool()>& condition);

}  // namespace linkstamp
