// Every kind of output a host may hand over, blocking or set non-blocking
// on the shared open file description: a reader that takes everything,
// slowly, gets every byte in order; one that never reads fails the write
// within the limit. A file whose file system stalls stands in through the
// write seam. The limit is short so no test waits long.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "bounded_writer_posix.h"
#include "bounded_writer_test_support_posix.h"

namespace linkstamp {
namespace {

constexpr Seconds kShortLimit{0.2};
// For writes that must succeed, however loaded the machine.
constexpr Seconds kLongLimit{30.0};

Seconds since(std::chrono::steady_clock::time_point start) { return std::chrono::steady_clock::now() - start; }

void setNonBlocking(int fd) {
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) throw std::runtime_error("fcntl");
}

// The two ends of one kind of output: the writer's and the reader's.
struct Ends {
  int writer = -1;
  int reader = -1;
};

enum class Kind { kPipe, kSocket, kTerminal };

struct OutputCase {
  const char* name;
  Kind kind;
  bool nonBlocking;
};

class Output {
 public:
  explicit Output(const OutputCase& c) {
    int fds[2];
    switch (c.kind) {
      case Kind::kPipe:
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        ends_ = {fds[1], fds[0]};
        break;
      case Kind::kSocket: {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
        ends_ = {fds[0], fds[1]};
        // A small buffer, so that a reader that takes nothing fills it soon.
        const int size = 4096;
        setsockopt(ends_.writer, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        break;
      }
      case Kind::kTerminal: {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("pty");
        char name[128];
        if (ptsname_r(master, name, sizeof name) != 0) throw std::runtime_error("ptsname");
        const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) throw std::runtime_error("pty slave");
        // Bytes as written: no line ends made CR LF, nothing echoed back.
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        ends_ = {slave, master};
        break;
      }
    }
    if (c.nonBlocking) setNonBlocking(ends_.writer);
  }
  ~Output() {
    closeWriter();
    closeReader();
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  int writer() const { return ends_.writer; }
  void closeWriter() {
    if (ends_.writer >= 0) close(ends_.writer);
    ends_.writer = -1;
  }
  void closeReader() {
    if (ends_.reader >= 0) close(ends_.reader);
    ends_.reader = -1;
  }
  // Takes everything until the writer's end closes, or until `until` bytes
  // for a terminal (whose reader sees no end while the writer holds none).
  // At most `chunk` bytes a read.
  std::thread readAll(std::string& into, std::size_t until, std::chrono::milliseconds pause,
                      std::size_t chunk = 65536) const {
    return std::thread([this, &into, until, pause, chunk] {
      char buffer[65536];
      while (into.size() < until) {
        const ssize_t n = ::read(ends_.reader, buffer, std::min(chunk, sizeof buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        into.append(buffer, static_cast<size_t>(n));
        std::this_thread::sleep_for(pause);
      }
    });
  }

 private:
  Ends ends_;
};

const OutputCase kOutputs[] = {
    {"Pipe", Kind::kPipe, false},         {"NonBlockingPipe", Kind::kPipe, true},
    {"Socket", Kind::kSocket, false},     {"NonBlockingSocket", Kind::kSocket, true},
    {"Terminal", Kind::kTerminal, false}, {"NonBlockingTerminal", Kind::kTerminal, true},
};

class BoundedWriterOutputs : public ::testing::TestWithParam<OutputCase> {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
};

// Lines, the batch's kind of output, well past any of these buffers, to a
// reader that takes what waits every 5 ms: each write waits, none that long.
TEST_P(BoundedWriterOutputs, AReaderThatTakesSlowlyGetsEveryLineInOrder) {
  Output output(GetParam());
  std::string expected;
  for (int i = 0; i < 400; ++i)
    expected += std::to_string(i) + ":" + std::string(600, static_cast<char>('a' + i % 26)) + "\n";
  const std::size_t lines = expected.size();
  // One write far bigger than the buffer, too.
  expected += std::string(300000, 'z');
  std::string read;
  std::thread reader = output.readAll(read, expected.size(), std::chrono::milliseconds(5));
  {
    BoundedWriter writer(output.writer(), kLongLimit);
    bool written = true;
    std::size_t at = 0;
    for (std::size_t end; written && (end = expected.find('\n', at)) < lines; at = end + 1) {
      written = writer.write(expected.substr(at, end + 1 - at));
      EXPECT_TRUE(written) << at;
    }
    EXPECT_TRUE(written && writer.write(expected.substr(lines)));
  }
  output.closeWriter();  // a pipe's or socket's reader sees the end
  reader.join();
  EXPECT_EQ(read.size(), expected.size());
  EXPECT_TRUE(read == expected);
}

// A reader that never pauses long but takes only a little each time: a
// unix socket reports room only once much of its buffer has drained, a
// terminal hardly ever, yet the reader takes bytes all along, so no line
// fails although the whole run lasts many times the limit.
class BoundedWriterTrickle : public ::testing::TestWithParam<OutputCase> {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
};

TEST_P(BoundedWriterTrickle, AReaderThatTakesALittleAtATimeGetsEveryLine) {
  // Past the bursts in which a terminal lets bytes in (about 0.3 s apart
  // at this pace), yet far below the run.
  constexpr Seconds kLimit{0.8};
  Output output(GetParam());
  if (GetParam().kind == Kind::kSocket) {
    // Room comes back once half of it has drained: about 1.7 s at this pace.
    const int size = 32768;
    setsockopt(output.writer(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
  std::string expected;
  for (int i = 0; i < 30; ++i)
    expected += std::to_string(i) + ":" + std::string(2000, static_cast<char>('a' + i % 26)) + "\n";
  std::string read;
  const auto start = std::chrono::steady_clock::now();
  std::thread reader = output.readAll(read, expected.size(), std::chrono::milliseconds(20), 256);
  {
    BoundedWriter writer(output.writer(), kLimit);
    std::size_t at = 0;
    for (std::size_t end; (end = expected.find('\n', at)) != std::string::npos; at = end + 1) {
      if (!writer.write(expected.substr(at, end + 1 - at))) {
        ADD_FAILURE() << "line cut off at byte " << at << " after " << since(start).count() << " s";
        break;
      }
    }
  }
  const bool cutOff = ::testing::Test::HasFailure();
  output.closeWriter();
  if (cutOff) output.closeReader();  // a terminal's reader would wait for the rest
  reader.join();
  // Only a run well past the limit shows that the limit restarted.
  EXPECT_GT(since(start), kLimit * 2);
  EXPECT_EQ(read.size(), expected.size());
  EXPECT_TRUE(read == expected);
}

// A blocking terminal is written on a thread whose write(2) cannot be
// watched from outside: it keeps the limit per line.
const OutputCase kTrickleOutputs[] = {
    {"Socket", Kind::kSocket, false},
    {"NonBlockingSocket", Kind::kSocket, true},
    {"NonBlockingTerminal", Kind::kTerminal, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, BoundedWriterTrickle, ::testing::ValuesIn(kTrickleOutputs),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// The host keeps its end open and never reads: the write that finds no
// room gives up at the limit, however it would block, and so does this
// thread; later writes fail at once.
TEST_P(BoundedWriterOutputs, AReaderThatNeverReadsFailsTheWriteWithinTheLimit) {
  Output output(GetParam());
  testing::WatchedWrites writes;
  BoundedWriter writer(output.writer(), kShortLimit, writes.call());
  // Lines of several lengths, so that the room left at the end is never one
  // that a line of one length happens to fill exactly.
  std::size_t taken = 0;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last = start;
  for (std::size_t i = 0; taken < (8u << 20); ++i) {
    const std::string line(std::size_t{37} + (i * 997) % 3001, 'l');
    last = std::chrono::steady_clock::now();
    if (!writer.write(line + "\n")) break;
    taken += line.size() + 1;
  }
  EXPECT_LT(taken, 8u << 20) << "every write was taken";
  EXPECT_GE(since(last), kShortLimit * 0.9);
  EXPECT_LT(since(start), Seconds{10.0});
  const auto later = std::chrono::steady_clock::now();
  EXPECT_FALSE(writer.write("after\n"));
  EXPECT_LT(since(later), kShortLimit);
  // The reader gone, a write left behind fails and returns: only then is
  // its descriptor closed under it.
  output.closeReader();
  EXPECT_TRUE(writes.stopWriting(std::chrono::seconds(30)));
}

// The host closed its end (a terminal's master closed: a hang-up): the
// write fails at once, not at the limit.
TEST_P(BoundedWriterOutputs, AReaderThatIsGoneFailsTheWriteAtOnce) {
  Output output(GetParam());
  output.closeReader();
  BoundedWriter writer(output.writer(), kLongLimit);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(writer.write("line\n"));
  EXPECT_FALSE(writer.write(std::string(300000, 'z')));
  EXPECT_LT(since(start), Seconds{10.0});
}

INSTANTIATE_TEST_SUITE_P(Kinds, BoundedWriterOutputs, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// write(2) to a file whose file system has stopped answering: it blocks
// until the file system answers, in any open mode. This stand-in takes the
// first `before` writes whole, then blocks until released.
class StallingFile {
 public:
  explicit StallingFile(int before) : state_(std::make_shared<State>()) { state_->before = before; }
  ~StallingFile() { release(); }
  StallingFile(const StallingFile&) = delete;
  StallingFile& operator=(const StallingFile&) = delete;
  WriteCall call() const {
    return [state = state_](int, const void*, std::size_t count) -> ssize_t {
      std::unique_lock lock(state->mutex);
      if (state->calls++ >= state->before) {
        ++state->blocked;
        state->changed.wait(lock, [&] { return state->released; });
      }
      state->written += count;
      return static_cast<ssize_t>(count);
    };
  }
  void release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }
  std::size_t written() const {
    std::lock_guard lock(state_->mutex);
    return state_->written;
  }
  int blocked() const {
    std::lock_guard lock(state_->mutex);
    return state_->blocked;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int before = 0;
    int calls = 0;
    int blocked = 0;
    bool released = false;
    std::size_t written = 0;
  };
  std::shared_ptr<State> state_;
};

// A real file to write to, so that the writer sees a regular file.
class TempFile {
 public:
  TempFile() {
    char name[] = "/tmp/bounded-writer-XXXXXX";
    fd_ = mkstemp(name);
    if (fd_ < 0) throw std::runtime_error("mkstemp");
    unlink(name);
  }
  ~TempFile() { close(fd_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

class BoundedWriterFile : public ::testing::TestWithParam<bool> {};

TEST_P(BoundedWriterFile, AWriteThatStallsFailsAtTheLimitAndLaterOnesAtOnce) {
  TempFile file;
  if (GetParam()) setNonBlocking(file.fd());  // means nothing to a file's writes
  StallingFile stalling(3);
  BoundedWriter writer(file.fd(), kShortLimit, stalling.call());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(writer.write("taken\n")) << i;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(writer.write("stalls\n"));
  EXPECT_GE(since(start), kShortLimit * 0.9);
  EXPECT_LT(since(start), Seconds{10.0});
  EXPECT_EQ(stalling.blocked(), 1);
  const auto later = std::chrono::steady_clock::now();
  EXPECT_FALSE(writer.write("after\n"));
  EXPECT_LT(since(later), kShortLimit);
  EXPECT_EQ(stalling.blocked(), 1) << "a write was tried after the stalled one";
  EXPECT_EQ(stalling.written(), 3 * 6u);
}

TEST_P(BoundedWriterFile, WritesThatAnswerAreAllMade) {
  TempFile file;
  if (GetParam()) setNonBlocking(file.fd());
  StallingFile stalling(1000);
  {
    BoundedWriter writer(file.fd(), kLongLimit, stalling.call());
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(writer.write("taken\n")) << i;
  }
  EXPECT_EQ(stalling.written(), 100 * 6u);
  EXPECT_EQ(stalling.blocked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, BoundedWriterFile, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "NonBlocking" : "Blocking");
});

}  // namespace
}  // namespace linkstamp
