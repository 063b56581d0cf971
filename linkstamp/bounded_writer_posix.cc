#include "bounded_writer_posix.h"

#include "unread_bytes_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace linkstamp {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

enum class Outcome { kWritten, kFailed, kTimedOut };

// How often a wait for room looks whether the reader took anything: some
// outputs report room only once much of their buffer has drained (a unix
// socket) or never while a reader takes a little at a time (a terminal).
constexpr std::chrono::milliseconds kLookEvery{100};

// The limit counts from the last time the reader took anything, not from
// the last time room was reported.
class Patience {
 public:
  Patience(int fd, Deadline deadline)
      : fd_(fd), limit_(deadline - std::chrono::steady_clock::now()), deadline_(deadline), unread_(unreadBytes(fd)) {}
  Deadline deadline() const { return deadline_; }
  // Fewer bytes waiting than at the last look: the reader took some.
  void look() {
    const std::optional<long> unread = unreadBytes(fd_);
    if (unread && unread_ && *unread < *unread_) restart();
    unread_ = unread;
  }
  // Bytes written after a wait: there was room, so the reader took some.
  void written() {
    restart();
    unread_ = unreadBytes(fd_);
  }

 private:
  void restart() { deadline_ = std::chrono::steady_clock::now() + limit_; }
  int fd_;
  Deadline::duration limit_;
  Deadline deadline_;
  std::optional<long> unread_;
};

// Waits until fd may have room or the deadline passes. kWritten here means
// that the write may be tried again: there is room, an end that the write
// reports as failed, or a slice gone by (a terminal takes bytes without
// reporting room).
Outcome waitForRoom(int fd, Patience& patience) {
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const auto left = patience.deadline() - now;
    if (left <= Deadline::duration::zero()) return Outcome::kTimedOut;
    // Rounded up, so that a wait never ends just before its deadline.
    const auto ms = std::min(std::chrono::ceil<std::chrono::milliseconds>(left), kLookEvery).count();
    pollfd room{fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, static_cast<int>(ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (room.revents & POLLNVAL) != 0) return Outcome::kFailed;
    // POLLHUP or POLLERR: the next write says how it failed.
    if (ready > 0) return Outcome::kWritten;
    patience.look();
    if (patience.deadline() > std::chrono::steady_clock::now()) return Outcome::kWritten;
  }
}

// Every byte through call, which may answer EAGAIN: then it waits for room
// up to the deadline. A call that blocks blocks this thread.
template <typename Call>
Outcome writeWaiting(int fd, std::string_view bytes, Deadline deadline, const Call& call) {
  Patience patience(fd, deadline);
  bool waited = false;
  while (!bytes.empty()) {
    const ssize_t n = call(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const Outcome outcome = waitForRoom(fd, patience);
      if (outcome != Outcome::kWritten) return outcome;
      waited = true;
      continue;
    }
    if (n <= 0) return Outcome::kFailed;
    if (waited) patience.written();
    waited = false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Outcome::kWritten;
}

ssize_t sendNow(int fd, const void* bytes, std::size_t count) { return ::send(fd, bytes, count, MSG_DONTWAIT); }

// How a write to fd can be kept within a limit.
enum class Way {
  kSend,          // a socket: send(2) that never blocks, whatever its flags
  kNonBlocking,   // set non-blocking, and it holds: write(2) answers EAGAIN
  kPipeWithRoom,  // a blocking pipe with room for these few bytes at once
  kOnThread,      // anything else: a file, a terminal, a full pipe
};

Way wayFor(int fd, std::size_t size) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return Way::kOnThread;  // the write says how it fails
  if (S_ISSOCK(status.st_mode)) return Way::kSend;
  // O_NONBLOCK means nothing to a file or a disk: a write there waits for
  // the file system however it is opened.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0 && !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode)) {
    return Way::kNonBlocking;
  }
  // A write of at most PIPE_BUF to a pipe that polls writable fits in its
  // free page, so does not block. POLLOUT promises no such thing of a
  // terminal, which takes what its buffer has room for and then waits.
  pollfd room{fd, POLLOUT, 0};
  if (S_ISFIFO(status.st_mode) && size <= PIPE_BUF && ::poll(&room, 1, 0) == 1 && room.revents == POLLOUT) {
    return Way::kPipeWithRoom;
  }
  return Way::kOnThread;
}

}  // namespace

// Between the caller and the writing thread, which may outlive the writer
// when its write never returns.
struct BoundedWriter::Shared {
  Shared(int fd, WriteCall write) : fd(fd), write(std::move(write)) {}
  const int fd;
  const WriteCall write;
  std::mutex mutex;
  std::condition_variable changed;
  std::string bytes;
  Deadline deadline;
  bool pending = false;  // bytes wait for the thread
  bool finished = false;
  Outcome outcome = Outcome::kFailed;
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

BoundedWriter::BoundedWriter(int fd, Seconds limit, WriteCall write)
    : shared_(std::make_shared<Shared>(fd, std::move(write))), limit_(limit) {}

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

bool BoundedWriter::write(std::string bytes) {
  if (stalled_) return false;
  if (bytes.empty()) return true;
  const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<Deadline::duration>(limit_);
  const int fd = shared_->fd;
  Outcome outcome = Outcome::kFailed;
  switch (wayFor(fd, bytes.size())) {
    case Way::kSend:
      outcome = writeWaiting(fd, bytes, deadline, sendNow);
      break;
    case Way::kNonBlocking:
    case Way::kPipeWithRoom:
      // Neither blocks; should the host clear O_NONBLOCK meanwhile, the
      // write is as long as these few bytes or the room the pipe has.
      outcome = writeWaiting(fd, bytes, deadline, shared_->write);
      break;
    case Way::kOnThread:
      return writeOnThread(std::move(bytes), deadline);
  }
  // A line cut off at the limit: what follows would be read as its rest.
  if (outcome == Outcome::kTimedOut) stalled_ = true;
  return outcome == Outcome::kWritten;
}

bool BoundedWriter::writeOnThread(std::string bytes, Deadline deadline) {
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(writeWhatComes, shared_);
    } catch (const std::system_error&) {
      // No thread to be had: the write blocks as it would without a limit.
      return writeWaiting(shared_->fd, bytes, deadline, shared_->write) == Outcome::kWritten;
    }
  }
  std::unique_lock lock(shared_->mutex);
  shared_->bytes = std::move(bytes);
  shared_->deadline = deadline;
  shared_->pending = true;
  shared_->finished = false;
  shared_->changed.notify_all();
  if (!shared_->changed.wait_until(lock, deadline, [&] { return shared_->finished; }) ||
      shared_->outcome == Outcome::kTimedOut) {
    stalled_ = true;
    return false;
  }
  return shared_->outcome == Outcome::kWritten;
}

void BoundedWriter::writeWhatComes(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->changed.wait(lock, [&] { return shared->pending || shared->quit; });
    if (!shared->pending) return;
    std::string bytes = std::move(shared->bytes);
    const Deadline deadline = shared->deadline;
    shared->pending = false;
    lock.unlock();
    // A descriptor the host sets non-blocking meanwhile answers EAGAIN:
    // then this waits for room, up to the same deadline.
    const Outcome outcome = writeWaiting(shared->fd, bytes, deadline, shared->write);
    std::string().swap(bytes);
    lock.lock();
    shared->outcome = outcome;
    shared->finished = true;
    shared->changed.notify_all();
  }
}

}  // namespace linkstamp
