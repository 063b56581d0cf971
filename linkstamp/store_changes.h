#pragma once
// What --watch needs from the system: news that the reminders store has
// changed, and of the end of standard input, waited for up to a deadline.
#include <memory>

#include "clock.h"

namespace linkstamp {

enum class StoreNews {
  // The store changed since the last kChanged (or since the watch began);
  // any number of changes may come as one.
  kChanged,
  // Standard input has ended. Until then what arrives on it is read and
  // thrown away, so a host that writes to it never blocks.
  kInputEnded,
  // Neither, by the deadline.
  kQuiet,
};

class StoreChanges {
 public:
  virtual ~StoreChanges() = default;
  // Main thread only. Returns as soon as there is news, or at the deadline
  // on the run's clock. Once input has ended, every later call says so.
  virtual StoreNews waitUntil(Seconds deadline) = 0;
};

}  // namespace linkstamp
