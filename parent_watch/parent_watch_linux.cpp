// Linux: the kernel sends a signal when the parent ends (prctl(2),
// PR_SET_PDEATHSIG). SIGKILL, since a helper may be blocked in a wait that
// no handler could cut short, and nothing it holds needs undoing: its saves
// are atomic and its locks die with it.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>

#include "parent_watch/parent_watch.h"

namespace helpers {
namespace {

std::atomic<pid_t> watchedParent{0};

}  // namespace

void watchParent() {
  const pid_t parent = getppid();
  watchedParent = parent;
  // Without the signal the per-step check below still holds.
  static_cast<void>(prctl(PR_SET_PDEATHSIG, SIGKILL));
  // A parent that ended before the signal was asked for sends none: this
  // process has been handed to another one already.
  if (getppid() != parent) _exit(kParentGoneStatus);
}

bool parentGone() {
  const pid_t parent = watchedParent;
  return parent != 0 && getppid() != parent;
}

}  // namespace helpers
