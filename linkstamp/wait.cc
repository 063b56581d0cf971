#include "wait.h"

namespace linkstamp {

void waitUntil(const Platform& platform, const std::function<bool()>& condition) {
  const Seconds deadline = platform.clock.now() + kWaitLimit;
  while (!condition() && platform.clock.now() < deadline) {
    platform.mainQueue.runFor(kRunLoopSlice);
  }
  if (condition()) return;
  platform.process.fail(ErrorCode::kTimeout);
}

}  // namespace linkstamp
