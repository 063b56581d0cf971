// The part of the watch both platforms share: which parent is watched, and
// whether it has gone (this process then has another parent).
#include <unistd.h>

#include <atomic>

#include "parent_watch/parent_watch.h"
#include "parent_watch/parent_watch_backend.h"

namespace helpers {
namespace {

std::atomic<pid_t> watchedParent{0};
// Lock-free, so a signal handler may use them. parentEnded() notes the end
// before it counts the saves, and a save counts itself out before it looks
// for the end: whichever comes second sees the other, so the end is never
// missed.
std::atomic<int> savesUnderWay{0};
std::atomic<bool> endPending{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

}  // namespace

pid_t rememberParent() {
  const pid_t parent = getppid();
  watchedParent = parent;
  return parent;
}

void parentEnded() {
  endPending = true;
  if (savesUnderWay == 0) _exit(kParentGoneStatus);
}

bool finishBeforeEnding(const std::function<bool()>& save) {
  struct Held {
    Held() { ++savesUnderWay; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
      if (--savesUnderWay == 0 && endPending) _exit(kParentGoneStatus);
    }
  } held;
  return save();
}

bool parentGone() {
  const pid_t parent = watchedParent;
  return parent != 0 && getppid() != parent;
}

}  // namespace helpers
