// macOS: no parent-death signal, so a thread waits on a kqueue for the
// parent's exit (EVFILT_PROC with NOTE_EXIT, sys/event.h) and ends the
// process. Nothing it holds needs undoing: its saves are atomic.
#include <errno.h>
#include <sys/event.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "parent_watch/parent_watch.h"

namespace helpers {
namespace {

std::atomic<pid_t> watchedParent{0};

}  // namespace

void watchParent() {
  const pid_t parent = getppid();
  watchedParent = parent;
  const int queue = kqueue();
  if (queue == -1) return;  // parentGone() before each save still holds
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
    _exit(kParentGoneStatus);
  }).detach();
}

bool parentGone() {
  const pid_t parent = watchedParent;
  return parent != 0 && getppid() != parent;
}

}  // namespace helpers
