// A helper stuck inside the kernel, in a wait that no handled signal ends
// (a file system that does not answer), still ends with its host: at once
// when no save is under way, and once the save bound has passed when one
// is. The helper holds the write end of a pipe, so the test sees it end as
// the pipe's end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

#include "parent_watch/kernel_wait_test_support_linux.h"
#include "parent_watch/parent_watch.h"
#include "parent_watch/watch_test_support.h"

namespace {

using helpers::testing::endsWithin;
using helpers::testing::waitInsideKernel;

constexpr std::chrono::milliseconds kBound{1000};

struct Started {
  pid_t host;
  pid_t helper;
  int helperPipe;
};

// Forks the host, which forks the helper; the helper starts the watch and
// reports its pid just before it waits inside the kernel, in a save or not.
Started startStuckHelper(bool inSave) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t host = fork();
  if (host == 0) {
    setpgid(0, 0);
    if (fork() == 0) {
      helpers::watchParent(kBound);
      const pid_t self = getpid();
      auto stuck = [&] {
        if (write(fds[1], &self, sizeof self) != sizeof self) _exit(1);
        waitInsideKernel();
        return true;
      };
      if (inSave) {
        helpers::finishBeforeEnding(stuck);
      } else {
        stuck();
      }
      _exit(1);
    }
    close(fds[1]);
    for (;;) pause();
  }
  setpgid(host, host);
  close(fds[1]);
  pid_t helper = 0;
  pollfd ready{fds[0], POLLIN, 0};
  if (poll(&ready, 1, 10000) != 1 || read(fds[0], &helper, sizeof helper) != sizeof helper)
    helper = 0;
  return {host, helper, fds[0]};
}

void endHost(const Started& started) {
  kill(started.host, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(started.host, &status, 0), started.host);
}

void cleanUp(const Started& started, bool ended) {
  if (!ended && started.helper > 0) kill(started.helper, SIGKILL);
  close(started.helperPipe);
}

TEST(ParentWatchStuck, AHelperStuckOutsideASaveEndsWithItsHost) {
  const Started started = startStuckHelper(false);
  ASSERT_GT(started.helper, 0);
  endHost(started);
  const bool ended = endsWithin(started.helperPipe, 1000);
  EXPECT_TRUE(ended) << "the wait in the kernel kept the helper alive";
  cleanUp(started, ended);
}

TEST(ParentWatchStuck, AHelperStuckInASaveEndsOnceTheBoundHasPassed) {
  const Started started = startStuckHelper(true);
  ASSERT_GT(started.helper, 0);
  endHost(started);
  // Ending early would break a save's promise; a busy machine can only make
  // it later.
  EXPECT_FALSE(endsWithin(started.helperPipe, static_cast<int>(kBound.count()) * 3 / 10))
      << "the save was not given its time";
  const bool ended = endsWithin(started.helperPipe, static_cast<int>(kBound.count()) + 2000);
  EXPECT_TRUE(ended) << "the stuck save kept the helper alive past the bound";
  cleanUp(started, ended);
}

}  // namespace
