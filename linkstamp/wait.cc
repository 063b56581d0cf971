#include "wait.h"

namespace linkstamp {

bool waitAtMostTheLimit(const Platform& platform, const std::function<bool()>& condition) {
  const Seconds deadline = platform.clock.now() + kWaitLimit;
  while (!condition() && platform.clock.now() < deadline) {
    platform.mainQueue.runFor(kRunLoopSlice);
  }
  return condition();
}

void waitUntil(const Platform& platform, const std::function<bool()>& condition) {
  if (!waitAtMostTheLimit(platform, condition)) platform.process.fail(ErrorCode::kTimeout);
}

}  // namespace linkstamp
