#include "nudger/cue_loop.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nudger {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;

// Generous bound for waiting on the loop thread; only hit when a cue is lost.
constexpr auto kPatience = 10s;

class CountingPlayer : public CuePlayer {
 public:
  void play_cue() override {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }

  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

  // True once at least `target` cues have been played.
  bool wait_for(int target) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return count_ >= target; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(wrote, 0);
    done += static_cast<std::size_t>(wrote);
  }
}

// The cue loop running on its own thread, reading the far end of a real pipe
// that the test writes into.
class LoopOnPipe {
 public:
  LoopOnPipe() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    read_end_ = fds[0];
    write_end_ = fds[1];
    thread_ = std::thread([this] { run_cue_loop(read_end_, player_); });
  }

  ~LoopOnPipe() { finish(); }

  void write(const std::string& bytes) { write_all(write_end_, bytes); }

  // Returns once the loop has taken every written byte out of the pipe, so
  // the next write reaches it in a separate read.
  void wait_until_drained() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      int pending = 0;
      ASSERT_EQ(::ioctl(read_end_, FIONREAD, &pending), 0);
      if (pending == 0) return;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "loop stopped reading";
      std::this_thread::sleep_for(50us);
    }
  }

  // Closes the pipe and waits for the loop to end; returns the cues played.
  int finish() {
    if (write_end_ >= 0) {
      ::close(write_end_);
      write_end_ = -1;
    }
    if (thread_.joinable()) thread_.join();
    if (read_end_ >= 0) {
      ::close(read_end_);
      read_end_ = -1;
    }
    return player_.count();
  }

  CountingPlayer& player() { return player_; }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
  CountingPlayer player_;
  std::thread thread_;
};

int cues_for(const std::vector<std::string>& writes) {
  LoopOnPipe loop;
  for (const std::string& bytes : writes) {
    loop.write(bytes);
    loop.wait_until_drained();
  }
  return loop.finish();
}

struct InputCase {
  std::string name;
  std::string input;
  int cues;

  friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kLongLine(1 << 20, 'x');

const std::vector<InputCase> kInputs{
    {"LineFeed", "selection\n", 1},
    {"CarriageReturnLineFeed", "selection\r\n", 1},
    {"FinalLineWithoutTerminator", "selection", 1},
    {"LoneCarriageReturnAtEnd", "selection\r", 0},
    {"TwoCarriageReturns", "selection\r\r\n", 0},
    {"CarriageReturnBefore", "\rselection\n", 0},
    {"Capitalised", "Selection\n", 0},
    {"UpperCase", "SELECTION\n", 0},
    {"LeadingSpace", " selection\n", 0},
    {"TrailingSpace", "selection \n", 0},
    {"TrailingTab", "selection\t\n", 0},
    {"TrailingNul", "selection\0\n"s, 0},
    {"LeadingNul", "\0selection\n"s, 0},
    {"ByteOrderMark", "\xEF\xBB\xBFselection\n", 0},
    {"InvalidUtf8Inside", "selec\xFFtion\n", 0},
    {"InvalidUtf8After", "selection\xC0\n", 0},
    {"OverlongEncodingOfLetter", "selectio\xC1\xAE\n", 0},
    {"Prefix", "selectio\n", 0},
    {"Repeated", "selectionselection\n", 0},
    {"LongLineEndingInTheWord", kLongLine + "selection\n", 0},
    {"LongLineThenTheWord", kLongLine + "\nselection\n", 1},
    {"EmptyLine", "\n", 0},
    {"EmptyCarriageReturnLine", "\r\n", 0},
    {"EmptyInput", "", 0},
    {"OtherWord", "--displays\n", 0},
    {"EmptyLinesAround", "\n\nselection\n\n", 1},
    {"Mixed", "hello\nselection\n\nselection\r\nSelection\nselection \nselection", 3},
};

class CueLoopInputTest : public testing::TestWithParam<InputCase> {};

TEST_P(CueLoopInputTest, PlaysOneCuePerMatchingLine) {
  EXPECT_EQ(cues_for({GetParam().input}), GetParam().cues);
}

INSTANTIATE_TEST_SUITE_P(Table, CueLoopInputTest, testing::ValuesIn(kInputs),
                         [](const testing::TestParamInfo<InputCase>& info) {
                           return info.param.name;
                         });

// Lines cut at any point by the pipe must count the same as whole ones.
TEST(CueLoopSplitTest, EveryByteBoundaryGivesTheSameCount) {
  const std::string input =
      "selection\nSelection\nselection\r\n\xEF\xBB\xBFselection\nselection\0\n"s
      "x\r\nselection\r\rselection\nselection\r\n\nselection";
  const int whole = cues_for({input});
  ASSERT_EQ(whole, 4);
  for (std::size_t cut = 1; cut < input.size(); ++cut) {
    EXPECT_EQ(cues_for({input.substr(0, cut), input.substr(cut)}), whole) << "cut at " << cut;
  }
}

TEST(CueLoopSplitTest, OneByteAtATimeGivesTheSameCount) {
  const std::string input = "selection\r\nselection\nselectio\nselection\r\rselection";
  std::vector<std::string> bytes;
  for (char byte : input) bytes.emplace_back(1, byte);
  EXPECT_EQ(cues_for(bytes), 2);
}

TEST(CueLoopTimingTest, ThreeLinesInOneBurstGiveThreeCuesBeforeTheInputEnds) {
  LoopOnPipe loop;
  loop.write("selection\nselection\nselection\n");
  EXPECT_TRUE(loop.player().wait_for(3));
  EXPECT_EQ(loop.finish(), 3);
}

TEST(CueLoopTimingTest, ALineIsActedOnWhileTheLoopStillWaitsForMore) {
  LoopOnPipe loop;
  loop.write("selection\n");
  // The pipe stays open and nothing else is written: the cue must not wait
  // for more input or for the end of it.
  EXPECT_TRUE(loop.player().wait_for(1));

  loop.write("selec");
  loop.wait_until_drained();
  loop.write("tion\n");
  EXPECT_TRUE(loop.player().wait_for(2));
  EXPECT_EQ(loop.finish(), 2);
}

TEST(CueLoopEndTest, InputClosedAtOnceEndsWithoutCues) { EXPECT_EQ(cues_for({}), 0); }

TEST(CueLoopEndTest, UnreadableInputEndsTheLoop) {
  // Open for writing only, so every read fails (EBADF).
  const int fd = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(fd, 0);
  CountingPlayer player;
  run_cue_loop(fd, player);
  ::close(fd);
  EXPECT_EQ(player.count(), 0);
}

}  // namespace
}  // namespace nudger
