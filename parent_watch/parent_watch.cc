// The part of the watch both platforms share: which parent (and host) is
// watched, whether it has gone (this process then has another parent), and
// how its end and a save meet.
#include "parent_watch/parent_watch.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <thread>

#include "parent_watch/parent_watch_backend.h"
#include "parent_watch/watch_step_hook.h"

namespace helpers {
namespace {

std::atomic<pid_t> watchedParent{0};
std::atomic<pid_t> watchedHost{0};
// Sequentially consistent, both: the end notes itself before it counts the
// saves, and a save counts itself in before it looks for the end, so that
// whichever comes second sees the other. A save counts itself out before it
// looks for the end again, so an end noted during the save is never missed.
std::atomic<int> savesUnderWay{0};
std::atomic<bool> endPending{false};
std::atomic<long long> saveBoundMs{kSaveBoundAfterParent.count()};
std::atomic<WatchStepHook> stepHook{nullptr};

}  // namespace

void setWatchStepHook(WatchStepHook hook) { stepHook = hook; }

void runWatchStep(WatchStep step) {
  if (const WatchStepHook hook = stepHook) hook(step);
}

std::optional<pid_t> namedHost(const char* value) {
  if (value == nullptr || *value < '1' || *value > '9') return std::nullopt;
  long long pid = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    pid = pid * 10 + (*c - '0');
    if (pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  }
  // Process 1 is no host: it is who takes in an orphan.
  if (pid <= 1) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool processExists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

pid_t rememberParent() {
  const pid_t parent = getppid();
  watchedParent = parent;
  // The host is the parent, unless a program stands between them (a
  // wrapper the host starts the helper through); then both are watched.
  const std::optional<pid_t> host = namedHost(std::getenv(kHostPidVariable));
  if (host && *host != parent) {
    if (!processExists(*host)) _exit(kParentGoneStatus);
    watchedHost = *host;
  }
  return parent;
}

pid_t hostBesideParent() { return watchedHost; }

void setSaveBound(std::chrono::milliseconds bound) { saveBoundMs = bound.count(); }

void parentEnded() {
  runWatchStep(WatchStep::kEndSeen);
  endPending = true;
  const bool saving = savesUnderWay != 0;
  runWatchStep(WatchStep::kEndCountedSaves);
  if (saving) {
    // The save ends the process as it returns; one that hangs (a file
    // system that never answers) is not waited for past the bound. This
    // runs on the watch's own thread, and _exit ends every thread, even
    // one inside a wait that only a fatal signal cuts short.
    std::this_thread::sleep_for(std::chrono::milliseconds(saveBoundMs.load()));
  }
  _exit(kParentGoneStatus);
}

namespace {

// What the kernel has already recorded: a parent that ended has handed
// this process on at once, and a named host's end shows on its own.
bool hostEndedNow() {
  const pid_t parent = watchedParent;
  return (parent != 0 && getppid() != parent) || namedHostEndedNow();
}

}  // namespace

bool finishBeforeEnding(const std::function<bool()>& save) {
  ++savesUnderWay;
  runWatchStep(WatchStep::kSaveCountedIn);
  // The end came first and may be ending the process already: this save
  // does not begin.
  if (endPending) _exit(kParentGoneStatus);
  // The host may have gone before the watch's thread has run to note it (a
  // helper stopped and continued wakes both threads at once): the kernel
  // has handed this process on and marked the host ended already, so ask
  // it, and treat the end as noted before this save.
  if (hostEndedNow()) {
    endPending = true;
    _exit(kParentGoneStatus);
  }
  struct Held {
    Held() = default;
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
  const pid_t host = watchedHost;
  return (parent != 0 && getppid() != parent) || (host != 0 && !processExists(host));
}

}  // namespace helpers
