// Linux: the kernel sends a signal when the parent ends (prctl(2),
// PR_SET_PDEATHSIG). SIGKILL, since a helper may be blocked in a wait that
// no handler could cut short, and nothing it holds needs undoing: its saves
// are atomic and its locks die with it.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "parent_watch/parent_watch.h"
#include "parent_watch/parent_watch_backend.h"

namespace helpers {

void watchParent() {
  const pid_t parent = rememberParent();
  // Should this fail, linkstamp still starts no save once parentGone().
  static_cast<void>(prctl(PR_SET_PDEATHSIG, SIGKILL));
  // A parent that ended before the signal was asked for sends none: this
  // process has been handed to another one already.
  if (getppid() != parent) _exit(kParentGoneStatus);
}

}  // namespace helpers
