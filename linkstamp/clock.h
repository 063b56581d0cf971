#pragma once
#include <chrono>

namespace linkstamp {

using Seconds = std::chrono::duration<double>;

// A monotonic clock: a wall clock set back or forward (as a laptop does when
// it wakes) must not stretch or cut a bounded wait.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Seconds now() const = 0;
};

// The process's steady clock.
class SteadyClock final : public Clock {
 public:
  Seconds now() const override;
};

}  // namespace linkstamp
