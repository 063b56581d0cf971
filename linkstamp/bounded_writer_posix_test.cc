// Writes to a real pipe whose reader takes everything, stops reading with
// its end still open, or is gone; the limit is short so no test waits long.
#include "bounded_writer_posix.h"
#include "bounded_writer_test_support_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace linkstamp {
namespace {

constexpr Seconds kShortLimit{0.2};
// For writes that must succeed, however loaded the machine.
constexpr Seconds kLongLimit{30.0};

class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int writer() const { return fds_[1]; }
  void closeEnd(int end) {
    if (fds_[end] >= 0) close(fds_[end]);
    fds_[end] = -1;
  }
  // A reader that takes everything until the writing end closes, pausing
  // after each read.
  std::thread readAll(std::string& into, std::chrono::milliseconds pause = {}) const {
    return std::thread([this, &into, pause] {
      char buffer[65536];
      for (ssize_t n; (n = ::read(fds_[0], buffer, sizeof buffer)) > 0;) {
        into.append(buffer, static_cast<size_t>(n));
        std::this_thread::sleep_for(pause);
      }
    });
  }
  // What waits in the pipe now.
  std::string waiting() const {
    std::string bytes;
    char buffer[65536];
    fcntl(fds_[0], F_SETFL, fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
    for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Bigger than a pipe's buffer: a reader that takes nothing leaves a write
// of it blocked.
const std::string kBig(1 << 20, 'x');

Seconds since(std::chrono::steady_clock::time_point start) { return std::chrono::steady_clock::now() - start; }

class BoundedWriterTest : public ::testing::Test {
 protected:
  // A write to a pipe whose reader is gone must fail, not end the test.
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
};

TEST_F(BoundedWriterTest, AReaderThatTakesEverythingGetsEverythingInOrder) {
  Pipe pipe;
  std::string read;
  std::thread reader = pipe.readAll(read);
  {
    BoundedWriter writer(pipe.writer(), kLongLimit);
    EXPECT_TRUE(writer.write("first\n"));
    EXPECT_TRUE(writer.write(kBig));
    EXPECT_TRUE(writer.write(""));
    EXPECT_TRUE(writer.write("last\n"));
  }
  pipe.closeEnd(1);  // the reader sees the end
  reader.join();
  EXPECT_EQ(read, "first\n" + kBig + "last\n");
}

// The host hangs with its end open: the write gives up at the limit, and
// every later one at once, since the stalled write may still go on.
TEST_F(BoundedWriterTest, AReaderThatStopsReadingFailsTheWriteAtTheLimit) {
  Pipe pipe;
  testing::WatchedWrites writes;
  BoundedWriter writer(pipe.writer(), kShortLimit, writes.call());
  EXPECT_TRUE(writer.write("taken\n"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(writer.write(kBig));
  EXPECT_GE(since(start), kShortLimit);
  EXPECT_LT(since(start), Seconds{10.0});
  const auto later = std::chrono::steady_clock::now();
  EXPECT_FALSE(writer.write("after\n"));
  EXPECT_LT(since(later), kShortLimit);
  const std::string waiting = pipe.waiting();
  EXPECT_EQ(waiting.rfind("taken\n", 0), 0u);
  EXPECT_EQ(waiting.find("after"), std::string::npos);
  // The write left behind returns (taken, or failing once the reader goes)
  // before the pipe closes under it.
  pipe.closeEnd(0);
  EXPECT_TRUE(writes.stopWriting(std::chrono::seconds(30)));
}

// Short lines, the usual kind, until the pipe is full: the one that finds
// no room waits at most the limit too.
TEST_F(BoundedWriterTest, ShortLinesIntoAPipeNoOneReadsFailOnceItIsFull) {
  Pipe pipe;
  testing::WatchedWrites writes;
  BoundedWriter writer(pipe.writer(), kShortLimit, writes.call());
  const std::string line(99, 'l');
  std::size_t taken = 0;
  const auto start = std::chrono::steady_clock::now();
  while (taken < kBig.size() && writer.write(line + "\n")) taken += line.size() + 1;
  EXPECT_LT(taken, kBig.size());
  EXPECT_LT(since(start), Seconds{10.0});
  EXPECT_GE(pipe.waiting().size(), taken);
  pipe.closeEnd(0);
  EXPECT_TRUE(writes.stopWriting(std::chrono::seconds(30)));
}

TEST_F(BoundedWriterTest, AReaderThatIsGoneFailsTheWriteAtOnce) {
  Pipe pipe;
  pipe.closeEnd(0);
  BoundedWriter writer(pipe.writer(), kLongLimit);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(writer.write("line\n"));
  EXPECT_LT(since(start), Seconds{10.0});
}

// A slow reader that keeps taking lines is no stalled one: only the wait
// for each write counts, and here they add up to more than the limit.
TEST_F(BoundedWriterTest, ManyWritesThatEachWaitLessThanTheLimitAllSucceed) {
  Pipe pipe;
  std::string read;
  std::thread reader = pipe.readAll(read, std::chrono::milliseconds(50));
  {
    BoundedWriter writer(pipe.writer(), Seconds{0.5});
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(writer.write(std::string(100000, static_cast<char>('a' + i)))) << i;
  }
  pipe.closeEnd(1);
  reader.join();
  EXPECT_EQ(read.size(), 800000u);
}

}  // namespace
}  // namespace linkstamp
