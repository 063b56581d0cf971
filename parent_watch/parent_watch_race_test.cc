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

// The process's pipes: `told` to the test, `release` from it, one byte to
// let the held side go on.
int told = -1;
int release = -1;
helpers::WatchStep held;

void say(char c) {
  if (write(told, &c, 1) != 1) _exit(1);
}

void waitForRelease() {
  char byte = 0;
  if (read(release, &byte, 1) != 1) _exit(1);
}

void hook(helpers::WatchStep step) {
  say(step == helpers::WatchStep::kEndCountedSaves ? 'e' : 'c');
  if (step == held) waitForRelease();
}

struct Helper {
  pid_t pid;
  int told;
  int release;
};

// Starts the process: the end runs on a thread of its own once released,
// the save on the main thread once released, in the order `endFirst` says.
Helper start(helpers::WatchStep hold, bool endFirst) {
  int out[2];
  int in[2];
  if (pipe(out) != 0 || pipe(in) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    close(in[1]);
    told = out[1];
    release = in[0];
    held = hold;
    helpers::setWatchStepHook(hook);
    auto end = [] { helpers::parentEnded(); };
    auto save = [] {
      helpers::finishBeforeEnding([] {
        say('s');
        say('d');
        return true;
      });
    };
    waitForRelease();
    if (endFirst) {
      std::thread(end).detach();
      waitForRelease();
      save();
    } else {
      std::thread([save] { save(); }).detach();
      waitForRelease();
      end();
    }
    for (;;) pause();
  }
  close(out[1]);
  close(in[0]);
  return {pid, out[0], in[1]};
}

void letGo(const Helper& run) { ASSERT_EQ(write(run.release, "g", 1), 1); }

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
  close(run.release);
  return steps;
}

TEST(ParentWatchRace, ASaveAfterTheEndCountedNoSaveDoesNotBegin) {
  const Helper run = start(helpers::WatchStep::kEndCountedSaves, true);
  letGo(run);  // the end runs, counts no save and is held there
  ASSERT_EQ(nextStep(run), 'e');
  letGo(run);  // the save runs while the end is held
  int status = 0;
  // A save that began here would be cut short by the end once it goes on.
  EXPECT_EQ(finish(run, status), "c") << "the save began after the end had counted none";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == helpers::kParentGoneStatus) << status;
}

TEST(ParentWatchRace, AnEndWhileASaveCountsInIsSeenByTheSave) {
  const Helper run = start(helpers::WatchStep::kSaveCountedIn, false);
  letGo(run);  // the save counts itself in and is held there
  ASSERT_EQ(nextStep(run), 'c');
  letGo(run);  // the end runs, sees the save, and waits for it
  ASSERT_EQ(nextStep(run), 'e');
  letGo(run);  // the save goes on: it finds the end noted
  int status = 0;
  EXPECT_EQ(finish(run, status), "") << "the save began after the end was noted";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == helpers::kParentGoneStatus) << status;
}

}  // namespace
