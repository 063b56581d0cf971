#include "main_queue_linux.h"

#include <chrono>

namespace linkstamp {

void LinuxMainQueue::post(std::function<void()> block) {
  {
    std::lock_guard lock(mutex_);
    blocks_.push_back(std::move(block));
  }
  arrived_.notify_one();
}

void LinuxMainQueue::runFor(Seconds slice) {
  std::deque<std::function<void()>> ready;
  {
    std::unique_lock lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(slice);
    arrived_.wait_until(lock, until, [this] { return !blocks_.empty(); });
    ready.swap(blocks_);
  }
  // Run outside the lock: a block may post again.
  for (auto& block : ready) block();
}

}  // namespace linkstamp
