#pragma once
// Writes to a descriptor whose reader may stop reading yet keep its end
// open, as a host that hangs does: a write(2) to it would block for good
// once the pipe is full. A write that could block runs on a thread of the
// writer's own, and one its reader has not taken within the limit counts as
// failed, so the caller is never held longer.
#include <memory>
#include <string_view>
#include <thread>

#include "clock.h"

namespace linkstamp {

// How long a line of output may wait for its reader.
inline constexpr Seconds kReplyWaitLimit{10.0};

// Every byte to fd, in as many writes as it takes, blocking as fd does;
// false when one fails.
bool writeAll(int fd, std::string_view bytes);

class BoundedWriter {
 public:
  BoundedWriter(int fd, Seconds limit);
  ~BoundedWriter();
  BoundedWriter(const BoundedWriter&) = delete;
  BoundedWriter& operator=(const BoundedWriter&) = delete;

  // True once every byte is written. False when they could not be, or were
  // not all taken within the limit; the stalled write may still go on, and
  // whatever came after it would be out of order, so every later call is
  // false at once.
  bool write(std::string_view bytes);

 private:
  struct Shared;
  // The thread's loop: each write handed over, until the writer goes.
  static void writeWhatComes(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  Seconds limit_;
  bool stalled_ = false;
};

}  // namespace linkstamp
