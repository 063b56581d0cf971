#include "nudger/helper.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "nudger/fake_screen_test_support.h"

namespace nudger {
namespace {

using Log = std::vector<std::string>;

class RecordingPlayer : public CuePlayer {
 public:
  explicit RecordingPlayer(Log* log) : log_(log) {}
  void play_cue() override { log_->push_back("cue"); }

 private:
  Log* log_;
};

class FakePlatform : public Platform {
 public:
  explicit FakePlatform(std::vector<FakeScreenValues> screens) : screens_(std::move(screens)) {}

  void start_application() override { log.push_back("start"); }
  std::optional<ScreenList> screens() override {
    log.push_back("screens");
    if (unavailable) return std::nullopt;
    ScreenList list;
    for (const auto& values : screens_) list.push_back(std::make_unique<FakeScreen>(values, &log));
    return list;
  }
  CuePlayer& cue_player() override { return player_; }
  // Pairs, never nested: helper.h's contract, which the log would hide.
  void begin_cue_activity() override {
    EXPECT_FALSE(holding_) << "activity begun twice";
    holding_ = true;
    log.push_back("activity begins");
  }
  void end_cue_activity() override {
    EXPECT_TRUE(holding_) << "activity ended without being begun";
    holding_ = false;
    log.push_back("activity ends");
  }

  Log log;
  // The screen list cannot be had at all.
  bool unavailable = false;

 private:
  std::vector<FakeScreenValues> screens_;
  RecordingPlayer player_{&log};
  bool holding_ = false;
};

struct Pipe {
  Pipe() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_write();
    ::close(read_end);
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
  void put(const std::string& bytes) {
    ASSERT_EQ(::write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int pending() const {
    int count = -1;
    ::ioctl(read_end, FIONREAD, &count);
    return count;
  }
  std::string take_all() {
    close_write();
    std::string all;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(read_end, chunk, sizeof chunk)) > 0) all.append(chunk, got);
    return all;
  }
  int read_end = -1;
  int write_end = -1;
};

const FakeScreenValues kBuiltIn{32, Rect{0, 0, 650, 32}, Rect{840, 0, 672, 32}, std::int64_t{1}};
const FakeScreenValues kExternal{0, std::nullopt, std::nullopt, std::int64_t{2}};

struct HelperRun {
  int status;
  std::string out;
  int stdin_left;
};

HelperRun run(FakePlatform& platform, std::vector<const char*> arguments,
              const std::string& input) {
  Pipe in;
  Pipe out;
  in.put(input);
  in.close_write();
  const int status = run_helper(arguments, platform, in.read_end, out.write_end);
  return {status, out.take_all(), in.pending()};
}

TEST(RunHelperTest, ReportModeStartsTheApplicationThenWritesOneLine) {
  FakePlatform platform({kBuiltIn, kExternal});
  const HelperRun result = run(platform, {"--verbose", "--displays"}, "selection\n");

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, R"([{"id":1,"notchHeight":32.0,"notchWidth":190.0},)"
                        R"({"id":2,"notchHeight":0.0,"notchWidth":200.0}])"
                        "\n");
  const Log expected{"start", "screens", "inset", "left", "right", "number", "inset", "number"};
  EXPECT_EQ(platform.log, expected);
  // Standard input is never touched in this mode, so no cue either.
  EXPECT_EQ(result.stdin_left, 10);
}

TEST(RunHelperTest, ReportModeWithoutScreensWritesAnEmptyArray) {
  FakePlatform platform({});
  const HelperRun result = run(platform, {"--displays"}, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "[]\n");
}

TEST(RunHelperTest, ReportWithoutAScreenListWritesNothing) {
  FakePlatform platform({kBuiltIn});
  platform.unavailable = true;
  const HelperRun result = run(platform, {"--displays"}, "selection\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  const Log expected{"start", "screens"};
  EXPECT_EQ(platform.log, expected);
  EXPECT_EQ(result.stdin_left, 10);
}

TEST(RunHelperTest, ReportThatCannotBeSerialisedWritesNothing) {
  FakeScreenValues broken = kExternal;
  broken.top_inset = std::numeric_limits<double>::quiet_NaN();
  FakePlatform platform({kBuiltIn, broken});
  const HelperRun result = run(platform, {"--displays"}, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
}

class CueModeTest : public testing::TestWithParam<std::vector<const char*>> {};

TEST_P(CueModeTest, StartsTheApplicationThenPlaysCuesAndWritesNothing) {
  FakePlatform platform({kBuiltIn});
  const HelperRun result = run(platform, GetParam(), "selection\n--displays\nselection\r\n");

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.stdin_left, 0);
  // The screens are never asked for in this mode; the activity covers the
  // whole loop.
  const Log expected{"start", "activity begins", "cue", "cue", "activity ends"};
  EXPECT_EQ(platform.log, expected);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CueModeTest,
                         testing::Values(std::vector<const char*>{},
                                         std::vector<const char*>{"--displays=x"},
                                         std::vector<const char*>{"--Displays", "-displays"}));

struct ActivityCase {
  const char* name;
  std::string input;
  Log expected;
};

// Named in test listings by its name rather than its bytes.
void PrintTo(const ActivityCase& c, std::ostream* os) { *os << c.name; }

class CueActivityTest : public testing::TestWithParam<ActivityCase> {};

// Begun before the first read, ended after the last cue, whatever the input.
TEST_P(CueActivityTest, IsHeldExactlyWhileTheLoopRuns) {
  FakePlatform platform({kBuiltIn});
  const HelperRun result = run(platform, {}, GetParam().input);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(platform.log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CueActivityTest,
    testing::Values(ActivityCase{"EmptyInput", "", {"start", "activity begins", "activity ends"}},
                    ActivityCase{
                        "NoCueLine", "select\n\n", {"start", "activity begins", "activity ends"}},
                    // The cue played for a last line without its line feed comes after
                    // the end of input, and still inside the activity.
                    ActivityCase{"LastLineUnterminated",
                                 "selection\nselection",
                                 {"start", "activity begins", "cue", "cue", "activity ends"}}),
    [](const testing::TestParamInfo<ActivityCase>& info) { return info.param.name; });

TEST(CueActivityTest, EndsWhenReadingFails) {
  FakePlatform platform({kBuiltIn});
  // No such descriptor: the first read fails and ends the loop.
  const int status = run_helper(std::vector<const char*>{}, platform, -1, -1);
  EXPECT_EQ(status, 0);
  const Log expected{"start", "activity begins", "activity ends"};
  EXPECT_EQ(platform.log, expected);
}

TEST(CueActivityTest, IsNotTakenForTheDisplayReport) {
  FakePlatform platform({kBuiltIn});
  run(platform, {"--displays"}, "selection\n");
  for (const std::string& entry : platform.log)
    EXPECT_EQ(entry.find("activity"), std::string::npos) << entry;
}

}  // namespace
}  // namespace nudger
