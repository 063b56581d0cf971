/*
 * Runs the main queue in slices until a condition holds or time is up; a relative limit is first
 * turned into a deadline, and a timeout can end the run.
 */
#include "wait.h"

namespace linkstamp {

bool waitAtMostTheLimit(const Platform& platform, const std::function<bool()>& condition) {
  return waitUntilDeadline(platform, platform.clock.now() + kWaitLimit, condition);
}

bool waitUntilDeadline(const Platform& platform, Seconds deadline, const std::function<bool()>& condition) {
  while (!condition() && platform.clock.now() < deadline) {
    platform.mainQueue.runFor(kRunLoopSlice);
  }
  // A condition that ended the loop by holding is called again here, so it must keep holding and
  // bear repeated calls.
  return condition();
}

void waitUntil(const Platform& platform, const std::function<bool()>& condition) {
  if (!waitAtMostTheLimit(platform, condition)) platform.process.fail(ErrorCode::kTimeout);
}

}  // namespace linkstamp
