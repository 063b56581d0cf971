// macOS: no parent-death signal, so a thread waits on a kqueue for the
// parent's exit (EVFILT_PROC with NOTE_EXIT, sys/event.h) and ends the
// process, once any save under way has finished or the save bound has
// passed (parentEnded). The kqueue watches the process, whichever of its
// threads started this one.
#include <errno.h>
#include <sys/event.h>
#include <unistd.h>

#include <thread>

#include "parent_watch/parent_watch.h"
#include "parent_watch/parent_watch_backend.h"

namespace helpers {

void watchParent(std::chrono::milliseconds saveBound) {
  setSaveBound(saveBound);
  // Ends here when the environment names a host that is not the parent.
  const pid_t parent = rememberParent();
  const int queue = kqueue();
  if (queue == -1) return;  // linkstamp still starts no save once parentGone()
  struct kevent change;
  EV_SET(&change, parent, EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
  // ESRCH: the parent is gone already.
  if (kevent(queue, &change, 1, nullptr, 0, nullptr) == -1) {
    if (errno == ESRCH) _exit(kParentGoneStatus);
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
