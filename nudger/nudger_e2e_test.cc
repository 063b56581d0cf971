// Runs the built program as the host does: a child process with pipes for its
// standard streams, and for the report a private X server started here.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

using nlohmann::json;
using namespace std::string_literals;

constexpr int kPatienceMs = 30'000;

struct Outcome {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// How the child's standard input is set up.
struct Input {
  bool closed = false;  // descriptor 0 not open at all
  std::string bytes;    // otherwise a pipe holding these bytes, then closed
};

void drain(int fd, std::string& into, bool& open) {
  char chunk[4096];
  const ssize_t got = ::read(fd, chunk, sizeof chunk);
  if (got > 0) {
    into.append(chunk, got);
  } else if (got == 0 || errno != EINTR) {
    open = false;
  }
}

// How the child's standard output is set up: a pipe that is read to the
// end, or one whose reader is gone before the program starts, as when the
// host has already closed its end.
enum class Output { kRead, kReaderGone };

// Starts the program with exactly `environment`, feeds it `input` and
// collects both output streams until it exits. The child starts with the
// default action for SIGPIPE whatever this process does with it, as a child
// of the host does.
Outcome run_program(const std::vector<std::string>& arguments, const Input& input,
                    const std::vector<std::string>& environment, Output output = Output::kRead) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  if (output == Output::kReaderGone) {
    ::close(out[0]);
    out[0] = -1;
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input.closed) {
    posix_spawn_file_actions_addclose(&actions, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<std::string> argv_text{NUDGER_PROGRAM};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv, envp;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = environment;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, NUDGER_PROGRAM, &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  Outcome outcome;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << NUDGER_PROGRAM;
    ::close(in[1]);
    if (out[0] >= 0) ::close(out[0]);
    ::close(err[0]);
    return outcome;
  }

  // The inputs used here fit in a pipe, so writing first cannot block. In
  // report mode the program never reads its input and may have exited
  // already: the write then fails with EPIPE, which must not end this test
  // process (the child got back the default action above).
  if (!input.bytes.empty()) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const ssize_t wrote = ::write(in[1], input.bytes.data(), input.bytes.size());
    const int error = errno;
    ::sigaction(SIGPIPE, &previous, nullptr);
    if (wrote < 0) {
      EXPECT_EQ(error, EPIPE);
    } else {
      EXPECT_EQ(wrote, static_cast<ssize_t>(input.bytes.size()));
    }
  }
  ::close(in[1]);

  bool out_open = out[0] >= 0, err_open = true;
  while (out_open || err_open) {
    pollfd fds[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, kPatienceMs);
    if (ready == 0) {
      ADD_FAILURE() << "program still running";
      ::kill(pid, SIGKILL);
      break;
    }
    if (ready < 0) continue;
    if (fds[0].revents) drain(out[0], outcome.out, out_open);
    if (fds[1].revents) drain(err[0], outcome.err, err_open);
  }
  if (out[0] >= 0) ::close(out[0]);
  ::close(err[0]);

  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
  return outcome;
}

// ---- Without any display -------------------------------------------------

// A display number with neither a socket nor a lock file, so no server
// answers there.
std::string unused_display() {
  for (int number = 5990;; ++number) {
    struct stat info;
    const std::string n = std::to_string(number);
    if (::stat(("/tmp/.X11-unix/X" + n).c_str(), &info) != 0 &&
        ::stat(("/tmp/.X" + n + "-lock").c_str(), &info) != 0) {
      return ":" + n;
    }
  }
}

struct NoDisplayCase {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;

  friend void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }
};

class ReportWithoutDisplayTest : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(ReportWithoutDisplayTest, WritesAnEmptyArray) {
  const Outcome outcome =
      run_program(GetParam().arguments, Input{false, "selection\n"}, GetParam().environment);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "[]\n");
  EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportWithoutDisplayTest,
    testing::Values(NoDisplayCase{"NoDisplayVariable", {"--displays"}, {}},
                    NoDisplayCase{"RepeatedAmongOthers", {"x", "--displays", "--displays"}, {}},
                    NoDisplayCase{
                        "NoServerAtTheDisplay", {"--displays"}, {"DISPLAY=" + unused_display()}}),
    [](const testing::TestParamInfo<NoDisplayCase>& info) { return info.param.name; });

// The host closed its end of standard output before the report: the write
// fails, and still nothing shows on standard error and the status is 0.
TEST_P(ReportWithoutDisplayTest, EndsWithStatusZeroWhenTheReaderIsGone) {
  const Outcome outcome = run_program(GetParam().arguments, Input{false, "selection\n"},
                                      GetParam().environment, Output::kReaderGone);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
}

// ---- Cue mode --------------------------------------------------------------

struct CueCase {
  std::string name;
  std::vector<std::string> arguments;
  Input input;

  friend void PrintTo(const CueCase& c, std::ostream* os) { *os << c.name; }
};

class CueModeTest : public testing::TestWithParam<CueCase> {};

TEST_P(CueModeTest, EndsWithStatusZeroAndWritesNothing) {
  const Outcome outcome = run_program(GetParam().arguments, GetParam().input, {});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CueModeTest,
    testing::Values(CueCase{"InputNotOpen", {}, Input{true, ""}},
                    CueCase{"InputClosedAtOnce", {}, Input{false, ""}},
                    CueCase{"MixedLines",
                            {},
                            Input{false,
                                  "selection\nSelection\r\n\xEF\xBB\xBFselection\n--displays\n"s
                                  "selection\0\n\nselection\r\nselection\rselection"}},
                    CueCase{"ArgumentsThatAreNotTheReportFlag",
                            {"--displays=x", "--Displays", "-displays"},
                            Input{false, "selection\n[]\n"}}),
    [](const testing::TestParamInfo<CueCase>& info) { return info.param.name; });

// ---- Under a private X server -------------------------------------------

class XvfbTest : public testing::Test {
 protected:
  void SetUp() override {
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    // Xvfb finds a free display number itself and reports it on this
    // descriptor once it accepts connections.
    const int child_fd = 3;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], child_fd);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{XVFB_PROGRAM, "-displayfd", std::to_string(child_fd),
                                  "-screen",    "0",          "1280x800x24",
                                  "-nolisten",  "tcp"};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* no_env[] = {nullptr};
    const int spawned = posix_spawn(&server_, XVFB_PROGRAM, &actions, nullptr, argv.data(), no_env);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (spawned != 0) {
      server_ = -1;
      ::close(ready[0]);
      FAIL() << "cannot start " << XVFB_PROGRAM;
    }

    std::string number;
    char c;
    pollfd fd{ready[0], POLLIN, 0};
    while (::poll(&fd, 1, kPatienceMs) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    ::close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report a display";
    display_ = ":" + number;
  }

  void TearDown() override {
    if (connection_ != nullptr) XCloseDisplay(connection_);
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      while (::waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }

  Display* connect() {
    connection_ = XOpenDisplay(display_.c_str());
    return connection_;
  }

  // The XIDs of the server's outputs, from the screen resources.
  std::vector<std::int64_t> outputs(Display* display) {
    std::vector<std::int64_t> ids;
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    for (int i = 0; resources != nullptr && i < resources->noutput; ++i) {
      ids.push_back(static_cast<std::int64_t>(resources->outputs[i]));
    }
    if (resources != nullptr) XRRFreeScreenResources(resources);
    return ids;
  }

  // Runs the report and checks what holds for every X monitor: one line of
  // valid JSON, records of exactly three members, no housing.
  std::vector<std::int64_t> report_ids() {
    const Outcome outcome = run_program({"--displays"}, Input{}, {"DISPLAY=" + display_});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_FALSE(outcome.out.empty());
    if (outcome.out.empty()) return {};
    EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << outcome.out;

    std::vector<std::int64_t> ids;
    const json report = json::parse(outcome.out, nullptr, false);
    EXPECT_TRUE(report.is_array()) << outcome.out;
    if (!report.is_array()) return {};
    for (const json& record : report) {
      EXPECT_EQ(record.size(), 3u) << record;
      EXPECT_TRUE(record["id"].is_number_integer()) << record;
      EXPECT_EQ(record["notchWidth"], 200) << record;
      EXPECT_EQ(record["notchHeight"], 0) << record;
      ids.push_back(record.value("id", std::int64_t{-1}));
    }
    return ids;
  }

  pid_t server_ = -1;
  std::string display_;
  Display* connection_ = nullptr;
};

TEST_F(XvfbTest, OneMonitorIsNumberedByItsOutput) {
  Display* display = connect();
  ASSERT_NE(display, nullptr);
  const std::vector<std::int64_t> ids = outputs(display);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(report_ids(), ids);
}

TEST_F(XvfbTest, ReportToAClosedOutputEndsWithStatusZero) {
  const Outcome outcome =
      run_program({"--displays"}, Input{}, {"DISPLAY=" + display_}, Output::kReaderGone);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
}

TEST_F(XvfbTest, EveryMonitorGetsARecord) {
  Display* display = connect();
  ASSERT_NE(display, nullptr);
  const std::vector<std::int64_t> ids = outputs(display);
  ASSERT_EQ(ids.size(), 1u);

  // A second monitor beside the screen, with no output of its own; the server
  // keeps it while this connection stays open.
  XRRMonitorInfo* extra = XRRAllocateMonitor(display, 0);
  ASSERT_NE(extra, nullptr);
  extra->name = XInternAtom(display, "EXTRA", False);
  extra->x = 1280;
  extra->width = 640;
  extra->height = 480;
  extra->mwidth = 170;
  extra->mheight = 127;
  XRRSetMonitor(display, DefaultRootWindow(display), extra);
  XRRFreeMonitors(extra);
  XSync(display, False);

  std::vector<std::int64_t> reported = report_ids();
  std::ranges::sort(reported);
  const std::vector<std::int64_t> expected{0, ids[0]};
  EXPECT_EQ(reported, expected);
}

}  // namespace
