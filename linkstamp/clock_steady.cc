/*
 * Gives the steady clock's reading in fractional seconds; only differences between readings mean
 * anything.
 */
#include "clock.h"

namespace linkstamp {

Seconds SteadyClock::now() const {
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace linkstamp
