// The parent's end and a save that starts just then: whichever notes itself
// first, a save once begun is never cut short. Each test holds one side at
// the point where the two meet (the watch's step hook) and runs the other,
// in a process of its own, since the end ends it. What the process did is
// told through a pipe, one letter a step:
//   e  the end has counted the saves under way (its side held here in the
//      first test)
//   c  the save has counted itself in (its side held here in the second)
//   s  the save began, d it finished
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <poll.h>
#include "parent_watch/parent_watch.h"
#include "parent_watch/parent_watch_backend.h"
#include "parent_watch/watch_step_hook.h"

namespace {

// The process's pipes: `told` to the test; one from the test per side, a
// byte on it to let that side start or, once held, go on.
int told = -1;
int endGo = -1;
int saveGo = -1;
helpers::WatchStep held;

void say(char c) {
  if (write(told, &c, 1) != 1) _exit(1);
}

void waitForGo(int fd) {
  char byte = 0;
  if (read(fd, &byte, 1) != 1) _exit(1);
}

void hook(helpers::WatchStep step) {
  if (step == helpers::WatchStep::kEndSeen) return;  // not a meeting point
  const bool end = step == helpers::WatchStep::kEndCountedSaves;
  say(end ? 'e' : 'c');
  if (step == held) waitForGo(end ? endGo : saveGo);
}

struct Helper {
  pid_t pid;
  int told;
  int endGo;
  int saveGo;
};

// Starts the process: the end on a thread of its own, the save on the main
// thread, each once the test lets it; the hook holds one of them at `hold`.
Helper start(helpers::WatchStep hold) {
  int out[2];
  int end[2];
  int save[2];
  if (pipe(out) != 0 || pipe(end) != 0 || pipe(save) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    close(end[1]);
    close(save[1]);
    told = out[1];
    endGo = end[0];
    saveGo = save[0];
    held = hold;
    helpers::setWatchStepHook(hook);
    std::thread([] {
      waitForGo(endGo);
      helpers::parentEnded();
    }).detach();
    waitForGo(saveGo);
    helpers::finishBeforeEnding([] {
      say('s');
      say('d');
      return true;
    });
    for (;;) pause();
  }
  close(out[1]);
  close(end[0]);
  close(save[0]);
  return {pid, out[0], end[1], save[1]};
}

void letGo(int fd) { ASSERT_EQ(write(fd, "g", 1), 1); }

// Reads one step, or '\0' at the process's end.
char nextStep(const Helper& run) {
  pollfd waiting{run.told, POLLIN, 0};
  if (poll(&waiting, 1, 10000) != 1) return '?';
  char c = 0;
  return read(run.told, &c, 1) == 1 ? c : '\0';
}

// Everything the process tells until it ends, and its exit status.
std::string finish(const Helper& run, int& status) {
  std::string steps;
  for (char c = nextStep(run); c != '\0' && c != '?'; c = nextStep(run)) steps += c;
  if (waitpid(run.pid, &status, 0) != run.pid) status = -1;
  close(run.told);
  close(run.endGo);
  close(run.saveGo);
  return steps;
}

TEST(ParentWatchRace, ASaveAfterTheEndCountedNoSaveDoesNotBegin) {
  const Helper run = start(helpers::WatchStep::kEndCountedSaves);
  letGo(run.endGo);  // the end runs, counts no save and is held there
  ASSERT_EQ(nextStep(run), 'e');
  letGo(run.saveGo);  // the save runs while the end is held
  int status = 0;
  // A save that began here would be cut short by the end once it goes on.
  EXPECT_EQ(finish(run, status), "c") << "the save began after the end had counted none";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == helpers::kParentGoneStatus) << status;
}

TEST(ParentWatchRace, AnEndWhileASaveCountsInIsSeenByTheSave) {
  const Helper run = start(helpers::WatchStep::kSaveCountedIn);
  letGo(run.saveGo);  // the save counts itself in and is held there
  ASSERT_EQ(nextStep(run), 'c');
  letGo(run.endGo);  // the end runs, sees the save, and waits for it
  ASSERT_EQ(nextStep(run), 'e');
  letGo(run.saveGo);  // the save goes on: it finds the end noted
  int status = 0;
  EXPECT_EQ(finish(run, status), "") << "the save began after the end was noted";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == helpers::kParentGoneStatus) << status;
}

}  // namespace
