#include "bounded_writer_posix.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>

namespace linkstamp {

// Between the caller and the writing thread, which may outlive the writer
// when its write never returns.
struct BoundedWriter::Shared {
  explicit Shared(int fd) : fd(fd) {}
  const int fd;
  std::mutex mutex;
  std::condition_variable changed;
  std::string bytes;
  bool pending = false;  // bytes wait for the thread
  bool finished = false;
  bool written = false;
  bool quit = false;
};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

BoundedWriter::BoundedWriter(int fd, Seconds limit) : shared_(std::make_shared<Shared>(fd)), limit_(limit) {}

BoundedWriter::~BoundedWriter() {
  if (!thread_.joinable()) return;
  if (stalled_) {
    // Still in its write; it holds its own share of the state.
    thread_.detach();
    return;
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
  }
  shared_->changed.notify_all();
  thread_.join();
}

bool BoundedWriter::write(std::string_view bytes) {
  if (stalled_) return false;
  // The usual case, without handing over to the thread: a write this small
  // cannot block once the descriptor has room (a pipe then has a free page;
  // a stream socket, a quarter of its buffer).
  pollfd room{shared_->fd, POLLOUT, 0};
  if (bytes.size() <= PIPE_BUF && poll(&room, 1, 0) == 1 && room.revents == POLLOUT) {
    return writeAll(shared_->fd, bytes);
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(writeWhatComes, shared_);
    } catch (const std::system_error&) {
      // No thread to be had: the write blocks as it would without a limit.
      return writeAll(shared_->fd, bytes);
    }
  }
  std::unique_lock lock(shared_->mutex);
  shared_->bytes.assign(bytes);
  shared_->pending = true;
  shared_->finished = false;
  shared_->changed.notify_all();
  if (!shared_->changed.wait_for(lock, limit_, [&] { return shared_->finished; })) {
    stalled_ = true;
    return false;
  }
  return shared_->written;
}

void BoundedWriter::writeWhatComes(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->changed.wait(lock, [&] { return shared->pending || shared->quit; });
    if (!shared->pending) return;
    std::string bytes = std::move(shared->bytes);
    shared->pending = false;
    lock.unlock();
    const bool written = writeAll(shared->fd, bytes);
    lock.lock();
    shared->written = written;
    shared->finished = true;
    shared->changed.notify_all();
  }
}

}  // namespace linkstamp
