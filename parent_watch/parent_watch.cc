// The part of the watch both platforms share: which parent is watched, and
// whether it has gone (this process then has another parent).
#include <unistd.h>

#include <atomic>

#include "parent_watch/parent_watch.h"
#include "parent_watch/parent_watch_backend.h"

namespace helpers {
namespace {

std::atomic<pid_t> watchedParent{0};

}  // namespace

pid_t rememberParent() {
  const pid_t parent = getppid();
  watchedParent = parent;
  return parent;
}

bool parentGone() {
  const pid_t parent = watchedParent;
  return parent != 0 && getppid() != parent;
}

}  // namespace helpers
