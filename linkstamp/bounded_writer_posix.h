#pragma once
// Writes to a descriptor whose reader may stop reading yet keep its end
// open, as a host that hangs does, whatever the descriptor is: a pipe, a
// socket, a terminal or a file, blocking or not. Where the write itself can
// wait for room (a socket, a descriptor set non-blocking), this thread waits
// in poll(2) up to the limit; where only a write(2) that may block will do
// (a file whose file system stalls, a terminal no one reads), it runs on a
// thread of the writer's own, and one not done within the limit counts as
// failed, so the caller is never held longer even when that write never
// returns.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "clock.h"

namespace linkstamp {

// How long a line of output may wait for its reader.
inline constexpr Seconds kReplyWaitLimit{10.0};

// write(2) as the writer calls it; a seam for outputs this machine cannot
// make stall on demand.
using WriteCall = std::function<ssize_t(int fd, const void* bytes, std::size_t count)>;

// Every byte to fd, in as many writes as it takes, blocking as fd does;
// false when one fails.
bool writeAll(int fd, std::string_view bytes);

class BoundedWriter {
 public:
  BoundedWriter(int fd, Seconds limit, WriteCall write = ::write);
  ~BoundedWriter();
  BoundedWriter(const BoundedWriter&) = delete;
  BoundedWriter& operator=(const BoundedWriter&) = delete;

  // True once every byte is written. False when they could not be, or were
  // not all taken within the limit; a stalled write may still go on, and
  // whatever came after it would be out of order, so every later call is
  // false at once. The bytes are taken over: a write left to the thread
  // keeps them without a copy, however long they are.
  bool write(std::string bytes);

 private:
  using Deadline = std::chrono::steady_clock::time_point;
  struct Shared;
  // On a thread of its own, for a write(2) that may block.
  bool writeOnThread(std::string bytes, Deadline deadline);
  // The thread's loop: each write handed over, until the writer goes.
  static void writeWhatComes(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  Seconds limit_;
  bool stalled_ = false;
};

}  // namespace linkstamp
