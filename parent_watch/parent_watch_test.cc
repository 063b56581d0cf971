// The watch over real processes: a stand-in host forks a helper that starts
// the watch and then blocks, as a helper waiting on a lock or a window
// server does; the host then ends in one way or another. The helper holds
// the write end of a pipe, so the test sees it end as the pipe's end.
#include "parent_watch/parent_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace {

enum class HostEnd { kExits, kKilled, kTerminated };

// Forks the host, which forks the helper. The helper writes its pid once it
// is watching a live parent, so that a test that fails can still end it.
struct Started {
  pid_t host;
  pid_t helper;
  int helperPipe;
};

// Empty when the helper never reported: that start is ended whole.
std::optional<Started> startOnce() {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t host = fork();
  if (host == 0) {
    // Host and helper share a process group, so a start that hangs can be
    // ended whole.
    setpgid(0, 0);
    if (fork() == 0) {
      helpers::watchParent();
      const pid_t self = helpers::parentGone() ? 0 : getpid();
      if (write(fds[1], &self, sizeof self) != sizeof self) _exit(1);
      for (;;) pause();
    }
    close(fds[1]);
    // The host lives until the test ends it: SIGUSR1 makes it exit with
    // status 0, SIGTERM's and SIGKILL's defaults end it without cleanup.
    signal(SIGUSR1, [](int) { _exit(0); });
    for (;;) pause();
  }
  setpgid(host, host);
  close(fds[1]);
  pid_t helper = 0;
  pollfd ready{fds[0], POLLIN, 0};
  if (poll(&ready, 1, 10000) != 1 || read(fds[0], &helper, sizeof helper) != sizeof helper) {
    kill(-host, SIGKILL);
    waitpid(host, nullptr, 0);
    close(fds[0]);
    return std::nullopt;
  }
  return Started{host, helper, fds[0]};
}

// Under ThreadSanitizer (clang 14) a fork now and then hangs inside the
// sanitizer's runtime before the helper has run any of its code; such a
// start is ended and made again. What is under test begins once the
// helper reports that it watches a live parent.
Started startHost() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (const auto started = startOnce()) return *started;
  }
  return {0, 0, -1};
}

// Whether the pipe's last writer (the helper) has gone within the time.
bool endsWithin(int fd, int milliseconds) {
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, milliseconds) != 1) return false;
  char byte = 0;
  return read(fd, &byte, 1) == 0;
}

class ParentWatch : public ::testing::TestWithParam<HostEnd> {};

TEST_P(ParentWatch, HelperEndsWithinASecondOfItsHost) {
  const Started started = startHost();
  ASSERT_NE(started.helper, 0) << "a live parent is not gone";
  switch (GetParam()) {
    case HostEnd::kExits:
      kill(started.host, SIGUSR1);
      break;
    case HostEnd::kKilled:
      kill(started.host, SIGKILL);
      break;
    case HostEnd::kTerminated:
      kill(started.host, SIGTERM);
      break;
  }
  int status = 0;
  ASSERT_EQ(waitpid(started.host, &status, 0), started.host);
  const bool ended = endsWithin(started.helperPipe, 1000);
  EXPECT_TRUE(ended);
  // A helper left over would hold the test runner's output open.
  if (!ended) kill(started.helper, SIGKILL);
  close(started.helperPipe);
}

INSTANTIATE_TEST_SUITE_P(EachWayAHostEnds, ParentWatch,
                         ::testing::Values(HostEnd::kExits, HostEnd::kKilled, HostEnd::kTerminated),
                         [](const ::testing::TestParamInfo<HostEnd>& info) {
                           switch (info.param) {
                             case HostEnd::kExits:
                               return "Exits";
                             case HostEnd::kKilled:
                               return "Killed";
                             case HostEnd::kTerminated:
                               return "Terminated";
                           }
                           return "Other";
                         });

// A save under way when the host goes finishes, and the helper ends as the
// save returns, before anything after it runs. The helper tells the test
// where it is through a pipe: 's' in the save, 'd' at its end, 'x' after.
TEST(ParentWatchSave, ASaveUnderWayFinishesAndTheHelperEndsAsItReturns) {
  int go[2];
  int out[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t host = fork();
  ASSERT_NE(host, -1);
  if (host == 0) {
    if (fork() == 0) {
      close(go[1]);
      close(out[0]);
      helpers::watchParent();
      auto say = [&](char c) {
        if (write(out[1], &c, 1) != 1) _exit(1);
      };
      helpers::finishBeforeEnding([&] {
        say('s');
        char byte = 0;
        // Held here, past the host's end, until the test lets it go on.
        if (read(go[0], &byte, 1) != 1) _exit(1);
        say('d');
        return true;
      });
      say('x');
      for (;;) pause();
    }
    for (;;) pause();
  }
  close(go[0]);
  close(out[1]);
  char seen = 0;
  ASSERT_EQ(read(out[0], &seen, 1), 1);
  ASSERT_EQ(seen, 's');
  kill(host, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(host, &status, 0), host);
  pollfd waiting{out[0], POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 300), 0) << "the helper did not stay in its save";
  ASSERT_EQ(write(go[1], "g", 1), 1);
  ASSERT_EQ(read(out[0], &seen, 1), 1);
  EXPECT_EQ(seen, 'd');
  EXPECT_TRUE(endsWithin(out[0], 1000)) << "the helper went on past its save";
  close(go[1]);
  close(out[0]);
}

TEST(ParentWatchBefore, NothingIsGoneBeforeTheWatchStarts) { EXPECT_FALSE(helpers::parentGone()); }

}  // namespace
