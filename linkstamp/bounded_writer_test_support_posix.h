#pragma once
// For tests of the bounded writer: write(2) through its seam, counting the
// calls under way, so that a test can stop the writing and wait for a write
// left behind at the limit to return before it closes the descriptor.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "bounded_writer_posix.h"

namespace linkstamp::testing {

class WatchedWrites {
 public:
  WriteCall call() const {
    return [state = state_](int fd, const void* bytes, std::size_t count) -> ssize_t {
      {
        std::lock_guard lock(state->mutex);
        if (state->stopped) {
          errno = EPIPE;  // as write(2) answers once the reader is gone
          return -1;
        }
        ++state->underWay;
      }
      const ssize_t n = ::write(fd, bytes, count);
      const int error = errno;
      std::lock_guard lock(state->mutex);
      --state->underWay;
      state->returned.notify_all();
      errno = error;
      return n;
    };
  }
  // Every later call fails without touching the descriptor; true once no
  // call is under way any more, false when one still is after the time.
  bool stopWriting(std::chrono::seconds limit) const {
    std::unique_lock lock(state_->mutex);
    state_->stopped = true;
    return state_->returned.wait_for(lock, limit, [&] { return state_->underWay == 0; });
  }

 private:
  // Shared with the writer's thread, which may outlive this.
  struct State {
    std::mutex mutex;
    std::condition_variable returned;
    int underWay = 0;
    bool stopped = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace linkstamp::testing
