// Linux: the kernel sends a signal when the parent ends (prctl(2),
// PR_SET_PDEATHSIG). Its handler ends the process at once, even one
// blocked in a wait that nothing else would cut short, unless a save is
// under way: that one finishes first (parentEnded). Nothing else the
// helper holds needs undoing: its locks die with it.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "parent_watch/parent_watch.h"
#include "parent_watch/parent_watch_backend.h"

namespace helpers {
namespace {

// A signal nothing else in the helpers sends or handles.
constexpr int kParentDeathSignal = SIGUSR2;

}  // namespace

void watchParent() {
  const pid_t parent = rememberParent();
  struct sigaction action {};
  action.sa_handler = [](int) { parentEnded(); };
  sigemptyset(&action.sa_mask);
  // A save held off past the signal goes on with its calls restarted.
  action.sa_flags = SA_RESTART;
  // Should either fail, linkstamp still starts no save once parentGone().
  if (sigaction(kParentDeathSignal, &action, nullptr) == 0) {
    static_cast<void>(prctl(PR_SET_PDEATHSIG, kParentDeathSignal));
  }
  // A parent that ended before the signal was asked for sends none: this
  // process has been handed to another one already.
  if (getppid() != parent) _exit(kParentGoneStatus);
}

}  // namespace helpers
