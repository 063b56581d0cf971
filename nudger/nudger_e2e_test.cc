// Runs the built program as the host does: a child process with pipes for its
// standard streams, and for the report a private X server started here.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include "nudger/x_relay_test_support.h"

namespace {

using nudger::testing::Cut;
using nudger::testing::Traffic;
using nudger::testing::XRelay;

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

// No server to ask is a failed report, not a machine without displays: the
// output stays empty, as for every failure.
TEST_P(ReportWithoutDisplayTest, WritesNothing) {
  const Outcome outcome =
      run_program(GetParam().arguments, Input{false, "selection\n"}, GetParam().environment);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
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
    args.insert(args.end(), options_.begin(), options_.end());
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
    if (connection_ != nullptr) xcb_disconnect(connection_);
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      while (::waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }

  // A connection of the test's own to the server, kept until the test ends.
  xcb_connection_t* connect() {
    connection_ = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_) != 0) return nullptr;
    return connection_;
  }

  static xcb_window_t root(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  }

  // The XIDs of the server's outputs, from the screen resources.
  static std::vector<std::int64_t> outputs(xcb_connection_t* connection) {
    std::vector<std::int64_t> ids;
    const std::unique_ptr<xcb_randr_get_screen_resources_current_reply_t, decltype(&std::free)>
        resources(
            xcb_randr_get_screen_resources_current_reply(
                connection, xcb_randr_get_screen_resources_current(connection, root(connection)),
                nullptr),
            &std::free);
    if (!resources) return ids;
    const xcb_randr_output_t* output =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) ids.push_back(static_cast<std::int64_t>(output[i]));
    return ids;
  }

  // RandR's SetMonitor for a monitor without outputs. Sent by hand: libxcb
  // 1.15's xcb_randr_set_monitor hands on a padding part it never sets, and
  // its length check then fails at random.
  static xcb_void_cookie_t set_monitor(xcb_connection_t* connection,
                                       const xcb_randr_monitor_info_t& monitor) {
    xcb_randr_set_monitor_request_t header{};
    header.window = root(connection);
    xcb_protocol_request_t request{2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    iovec parts[4] = {{},
                      {},
                      {&header, sizeof header},
                      {const_cast<xcb_randr_monitor_info_t*>(&monitor), sizeof monitor}};
    return {xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &request)};
  }

  // Runs the report against `display` and checks what holds for every X
  // monitor: one line of valid JSON, records of exactly three members, no
  // housing.
  std::vector<std::int64_t> report_ids(const std::string& display) {
    const Outcome outcome = run_program({"--displays"}, Input{}, {"DISPLAY=" + display});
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
  std::vector<std::int64_t> report_ids() { return report_ids(display_); }

  std::vector<std::string> options_;  // more options for the server
  pid_t server_ = -1;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
};

// A server without RandR has no monitors to list: the report fails rather
// than claim that there are no displays.
class XvfbWithoutRandrTest : public XvfbTest {
 protected:
  XvfbWithoutRandrTest() { options_ = {"-extension", "RANDR"}; }
};

TEST_F(XvfbWithoutRandrTest, WritesNothing) {
  const Outcome outcome = run_program({"--displays"}, Input{}, {"DISPLAY=" + display_});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

TEST_F(XvfbTest, OneMonitorIsNumberedByItsOutput) {
  xcb_connection_t* connection = connect();
  ASSERT_NE(connection, nullptr);
  const std::vector<std::int64_t> ids = outputs(connection);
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
  xcb_connection_t* connection = connect();
  ASSERT_NE(connection, nullptr);
  const std::vector<std::int64_t> ids = outputs(connection);
  ASSERT_EQ(ids.size(), 1u);

  // A second monitor beside the screen, with no output of its own; the server
  // keeps it while this connection stays open.
  const char kName[] = "EXTRA";
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> name(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName),
                            nullptr),
      &std::free);
  ASSERT_TRUE(name);
  xcb_randr_monitor_info_t extra{};
  extra.name = name->atom;
  extra.x = 1280;
  extra.width = 640;
  extra.height = 480;
  extra.width_in_millimeters = 170;
  extra.height_in_millimeters = 127;
  xcb_generic_error_t* error = xcb_request_check(connection, set_monitor(connection, extra));
  EXPECT_EQ(error, nullptr);
  std::free(error);

  std::vector<std::int64_t> reported = report_ids();
  std::ranges::sort(reported);
  const std::vector<std::int64_t> expected{0, ids[0]};
  EXPECT_EQ(reported, expected);
}

// ---- A server that goes away part-way -----------------------------------

std::string describe(const Cut& cut, const Traffic& traffic) {
  const bool from_server = cut.direction == Cut::Direction::kServerToClient;
  const auto& ends = from_server ? traffic.server_message_ends : traffic.client_message_ends;
  const std::size_t message = std::ranges::upper_bound(ends, cut.after) - ends.begin();
  return std::string(from_server ? "server to client" : "client to server") + ", after " +
         std::to_string(cut.after) + " bytes, in message " + std::to_string(message + 1) + " of " +
         std::to_string(ends.size()) + (message == 0 ? " (the connection setup)" : "");
}

// Every cut before the last byte that the report needs, in both directions:
// at each message's start, its second byte and its last byte. The message
// sizes come from a whole run through the relay, so the cut right after the
// connection setup is wherever this server's setup reply ends.
std::vector<Cut> cuts_before_the_end(const Traffic& traffic) {
  std::vector<Cut> cuts;
  for (const auto direction : {Cut::Direction::kServerToClient, Cut::Direction::kClientToServer}) {
    const auto& ends = direction == Cut::Direction::kServerToClient ? traffic.server_message_ends
                                                                    : traffic.client_message_ends;
    std::size_t start = 0;
    for (const std::size_t end : ends) {
      for (const std::size_t at : {start, start + 1, end - 1}) {
        if (cuts.empty() || cuts.back().direction != direction || cuts.back().after < at) {
          cuts.push_back(Cut{direction, at});
        }
      }
      start = end;
    }
  }
  return cuts;
}

TEST_F(XvfbTest, ABrokenConnectionGivesEmptyOutputAndStatusZero) {
  xcb_connection_t* connection = connect();
  ASSERT_NE(connection, nullptr);
  const std::vector<std::int64_t> ids = outputs(connection);

  // Through the relay uncut, the report is whole; this also measures where
  // each message of the exchange ends.
  Traffic whole;
  {
    XRelay relay(display_, std::nullopt);
    ASSERT_TRUE(relay.ready());
    EXPECT_EQ(report_ids(relay.display()), ids);
    whole = relay.finish();
  }
  // The setup, then at least the query for the monitors, each answered.
  ASSERT_GE(whole.server_message_ends.size(), 2u);
  ASSERT_GE(whole.client_message_ends.size(), 2u);

  for (const Cut& cut : cuts_before_the_end(whole)) {
    SCOPED_TRACE(describe(cut, whole));
    XRelay relay(display_, cut);
    ASSERT_TRUE(relay.ready());
    const Outcome outcome = run_program({"--displays"}, Input{}, {"DISPLAY=" + relay.display()});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
  }

  // A cut after the last byte breaks nothing the report needs, so it is
  // whole: the relay lets through every byte before its cut, and the cut one
  // byte earlier above is what fails the report.
  {
    const Cut cut{Cut::Direction::kServerToClient, whole.server_message_ends.back()};
    SCOPED_TRACE(describe(cut, whole));
    XRelay relay(display_, cut);
    ASSERT_TRUE(relay.ready());
    EXPECT_EQ(report_ids(relay.display()), ids);
  }
}

}  // namespace
