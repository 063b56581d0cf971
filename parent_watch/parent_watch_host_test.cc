// The host a helper must not outlive, as its environment names it: only a
// plain process id counts; a helper whose named host has gone (it was
// handed to another parent) ends before anything, and a named host that is
// not the parent is watched beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "parent_watch/parent_watch.h"
#include "parent_watch/parent_watch_backend.h"
#include "parent_watch/watch_test_support.h"

namespace {

using helpers::testing::endsWithin;

TEST(NamedHost, OnlyAPlainProcessIdAboveOneNamesAHost) {
  struct Case {
    const char* value;
    std::optional<pid_t> host;
  };
  const Case cases[] = {
      {"4242", 4242},
      {"2", 2},
      {"2147483647", 2147483647},
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"1", std::nullopt},
      {"-4242", std::nullopt},
      {"+4242", std::nullopt},
      {"04242", std::nullopt},
      {" 4242", std::nullopt},
      {"4242 ", std::nullopt},
      {"4242\n", std::nullopt},
      {"42x", std::nullopt},
      {"0x10", std::nullopt},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(helpers::namedHost(c.value), c.host) << (c.value != nullptr ? c.value : "(unset)");
  }
}

// A process id that names no process: one that has ended and been reaped.
pid_t endedProcess() {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  return ended;
}

// Forks a helper with the variable set as `value` says ("parent" for the
// test's own pid, which is the helper's parent; "ended" for a process that
// has gone); the helper exits 0 once the watch has started.
int watchWith(const std::string& value) {
  const pid_t parent = getpid();
  const pid_t ended = endedProcess();
  const pid_t helper = fork();
  if (helper == 0) {
    // The forked child is single-threaded, so its environment is its own.
    // NOLINTBEGIN(concurrency-mt-unsafe)
    if (value == "parent") {
      setenv(helpers::kHostPidVariable, std::to_string(parent).c_str(), 1);
    } else if (value == "ended") {
      setenv(helpers::kHostPidVariable, std::to_string(ended).c_str(), 1);
    } else if (value != "unset") {
      setenv(helpers::kHostPidVariable, value.c_str(), 1);
    } else {
      unsetenv(helpers::kHostPidVariable);
    }
    // NOLINTEND(concurrency-mt-unsafe)
    helpers::watchParent();
    _exit(0);
  }
  int status = 0;
  if (waitpid(helper, &status, 0) != helper || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(NamedHost, AHelperWhoseNamedHostHasGoneEndsAtOnce) {
  struct Case {
    const char* value;
    int status;
  };
  const Case cases[] = {
      {"unset", 0},     {"parent", 0}, {"ended", helpers::kParentGoneStatus},
      {"not a pid", 0}, {"1", 0},      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(watchWith(c.value), c.status) << c.value;
}

// A host that starts the helper through another program (a wrapper) is
// watched beside the parent: the helper ends when the host does, while the
// parent lives on.
TEST(NamedHost, AHostThatIsNotTheParentIsWatchedBesideIt) {
  const pid_t host = fork();
  ASSERT_NE(host, -1);
  if (host == 0) {
    for (;;) pause();
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t helper = fork();
  ASSERT_NE(helper, -1);
  if (helper == 0) {
    close(fds[0]);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the forked child is single-threaded
    setenv(helpers::kHostPidVariable, std::to_string(host).c_str(), 1);
    helpers::watchParent();
    const char watching = 'w';
    if (write(fds[1], &watching, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(fds[1]);
  char byte = 0;
  pollfd ready{fds[0], POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 10000), 1);
  ASSERT_EQ(read(fds[0], &byte, 1), 1) << "the helper did not watch a live host";
  EXPECT_FALSE(endsWithin(fds[0], 200)) << "the helper ended while its host lived";
  kill(host, SIGKILL);
  ASSERT_EQ(waitpid(host, nullptr, 0), host);
  const bool ended = endsWithin(fds[0], 1000);
  EXPECT_TRUE(ended) << "the helper outlived its host";
  kill(helper, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(helper, &status, 0), helper);
  if (ended) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == helpers::kParentGoneStatus) << status;
  }
  close(fds[0]);
}

}  // namespace
