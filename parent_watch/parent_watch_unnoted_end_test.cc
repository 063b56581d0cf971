// A host that has ended, which the kernel has recorded, but whose end the
// watch's thread has not noted yet (it has not run since: a helper stopped
// while its host died wakes all its threads at once): a save that counts
// itself in then must not begin. The watch's thread is held where it has
// seen the end (the step hook); the test lets the save run only then.
// What the helper did comes through a pipe, one letter a step:
//   w  it watches   h  the watch's thread has seen the end and is held
//   s  the save began, d it finished, r the run went on after it
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "parent_watch/parent_watch.h"
#include "parent_watch/watch_step_hook.h"

namespace {

int told = -1;
int endGo = -1;

void say(char c) {
  if (write(told, &c, 1) != 1) _exit(1);
}

void hook(helpers::WatchStep step) {
  if (step != helpers::WatchStep::kEndSeen) return;
  say('h');
  char byte = 0;
  // Held until the test lets it go, or for good once the test has gone.
  if (read(endGo, &byte, 1) != 1) pause();
}

// The helper: watches, waits for the go on `saveGo`, then saves once.
[[noreturn]] void runHelper(int saveGo) {
  helpers::setWatchStepHook(hook);
  helpers::watchParent();
  say('w');
  char byte = 0;
  if (read(saveGo, &byte, 1) != 1) _exit(1);
  helpers::finishBeforeEnding([] {
    say('s');
    say('d');
    return true;
  });
  say('r');
  _exit(0);
}

char nextStep(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, 10000) != 1) return '?';
  char c = 0;
  return read(fd, &c, 1) == 1 ? c : '\0';
}

enum class Host { kParent, kNamedBesideAWrapper };

struct Case {
  const char* name;
  Host host;
};

class UnnotedEnd : public ::testing::TestWithParam<Case> {};

TEST_P(UnnotedEnd, ASaveCountingInAfterTheHostEndedDoesNotBegin) {
  int out[2];
  int end[2];
  int save[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(end), 0);
  ASSERT_EQ(pipe(save), 0);
  const pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    close(out[0]);
    close(end[1]);
    close(save[1]);
    told = out[1];
    endGo = end[0];
    const pid_t hostPid = getpid();
    const pid_t child = fork();
    if (child < 0) _exit(1);
    if (child == 0) {
      if (GetParam().host == Host::kParent) runHelper(save[0]);
      // A wrapper between the host and the helper: it lives on, so only
      // the named host's end tells.
      const std::string named = std::to_string(hostPid);
      // NOLINTNEXTLINE(concurrency-mt-unsafe): the forked child is single-threaded
      setenv(helpers::kHostPidVariable, named.c_str(), 1);
      const pid_t helper = fork();
      if (helper == 0) runHelper(save[0]);
      int status = 0;
      waitpid(helper, &status, 0);
      _exit(0);
    }
    for (;;) pause();
  }
  close(out[1]);
  close(end[0]);
  close(save[0]);
  ASSERT_EQ(nextStep(out[0]), 'w');
  ASSERT_EQ(kill(host, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(host, &status, 0), host);
  // The kernel has handed the helper on (or marked the host ended) before
  // the watch's thread can see it; that thread is now held.
  ASSERT_EQ(nextStep(out[0]), 'h');
  ASSERT_EQ(write(save[1], "g", 1), 1);
  std::string steps;
  for (char c = nextStep(out[0]); c != '\0' && c != '?'; c = nextStep(out[0])) steps += c;
  EXPECT_EQ(steps, "") << "the save began after its host had ended";
  close(out[0]);
  close(end[1]);  // lets a held watch thread go, should the helper live on
  close(save[1]);
}

INSTANTIATE_TEST_SUITE_P(Hosts, UnnotedEnd,
                         ::testing::Values(Case{"Parent", Host::kParent},
                                           Case{"NamedBesideAWrapper", Host::kNamedBesideAWrapper}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

}  // namespace
