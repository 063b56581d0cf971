#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "main_queue.h"

namespace linkstamp {

// The main queue on Linux: blocks posted from any thread, run by the main
// thread inside runFor.
class LinuxMainQueue final : public MainQueue {
 public:
  void post(std::function<void()> block) override;
  // Returns early once it has run what arrived: the wait tests its condition
  // sooner, and a slice is an upper bound.
  void runFor(Seconds slice) override;

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> blocks_;
};

}  // namespace linkstamp
