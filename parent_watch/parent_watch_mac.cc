// macOS: no parent-death signal, so a thread waits on a kqueue for the
// parent's exit (EVFILT_PROC with NOTE_EXIT, sys/event.h), and for a named
// host's that is not the parent, and ends the process once any save under
// way has finished or the save bound has passed (parentEnded). The kqueue
// watches the process, whichever of its threads started this one.
#include <errno.h>
#include <sys/event.h>
#include <unistd.h>

#include <thread>

#include "parent_watch/parent_watch.h"
#include "parent_watch/parent_watch_backend.h"

namespace helpers {
namespace {

// Adds the exit of `pid` to the queue; ends the process when that one has
// gone already (ESRCH). False when the queue refused it otherwise.
bool watchExit(int queue, pid_t pid) {
  struct kevent change;
  EV_SET(&change, pid, EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
  if (kevent(queue, &change, 1, nullptr, 0, nullptr) == 0) return true;
  if (errno == ESRCH) _exit(kParentGoneStatus);
  return false;
}

}  // namespace

// The kqueue's event is the watch thread's to take; asking for the process
// answers at once. A host that has ended but not yet been reaped still
// counts as there: the watch thread then ends the process as it notes it.
bool namedHostEndedNow() {
  const pid_t host = hostBesideParent();
  return host != 0 && !processExists(host);
}

void watchParent(std::chrono::milliseconds saveBound) {
  setSaveBound(saveBound);
  // Ends here when the environment names a host that has gone.
  const pid_t parent = rememberParent();
  const int queue = kqueue();
  if (queue == -1) return;  // linkstamp still starts no save once parentGone()
  const pid_t host = hostBesideParent();
  if (!watchExit(queue, parent) || (host != 0 && !watchExit(queue, host))) {
    close(queue);
    return;
  }
  // A parent that ended before the watch began is watched in vain.
  if (getppid() != parent) _exit(kParentGoneStatus);
  std::thread([queue] {
    struct kevent event;
    while (kevent(queue, nullptr, 0, &event, 1, nullptr) == -1 && errno == EINTR) {
    }
    parentEnded();
  }).detach();
}

}  // namespace helpers
