#pragma once
// The main thread's queue. Store answers arrive on threads of the store's
// choosing and reach the run only as blocks posted here, which the main
// thread runs while it waits; so the run's state needs no locks.
#include <functional>

#include "clock.h"

namespace linkstamp {

class MainQueue {
 public:
  virtual ~MainQueue() = default;
  // Safe from any thread; the block runs later on the main thread.
  virtual void post(std::function<void()> block) = 0;
  // Main thread only: runs posted blocks for at most `slice`.
  virtual void runFor(Seconds slice) = 0;
};

}  // namespace linkstamp
