// Linux: the kernel sends a signal when the parent ends (prctl(2),
// PR_SET_PDEATHSIG). No handler takes it: a handler cannot run while its
// thread waits inside a file system that does not answer, where only a
// fatal signal ends the wait. The signal is blocked in every thread and a
// watch thread of its own waits for it (sigwait); that thread then ends the
// process (parentEnded), which ends every thread, however it waits. Nothing
// else the helper holds needs undoing: its locks die with it.
//
// The signal follows the thread that started this process, not the
// process: when that thread ends and its process lives on, this process is
// handed to another thread of it (its parent process is the same) and the
// signal comes all the same. It counts only when the parent process has
// changed. The setting stays, so the end of the thread that took this
// process in sends it again, down to the host's last thread.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "parent_watch/parent_watch.h"
#include "parent_watch/parent_watch_backend.h"

namespace helpers {
namespace {

// A signal nothing else in the helpers sends or handles.
constexpr int kParentDeathSignal = SIGUSR2;

}  // namespace

void watchParent(std::chrono::milliseconds saveBound) {
  setSaveBound(saveBound);
  const pid_t parent = rememberParent();
  sigset_t death;
  sigemptyset(&death);
  sigaddset(&death, kParentDeathSignal);
  // Blocked here, first in main, so every thread started later has it
  // blocked too and only the watch thread takes it.
  // Should any step fail, linkstamp still starts no save once parentGone().
  if (pthread_sigmask(SIG_BLOCK, &death, nullptr) == 0) {
    try {
      std::thread([death, parent] {
        for (;;) {
          int signal = 0;
          if (sigwait(&death, &signal) == 0 && getppid() != parent) parentEnded();
        }
      }).detach();
      static_cast<void>(prctl(PR_SET_PDEATHSIG, kParentDeathSignal));
    } catch (const std::system_error&) {
      // No thread to take the signal: it is not asked for.
    }
  }
  // A parent that ended before the signal was asked for sends none: this
  // process has been handed to another one already.
  if (getppid() != parent) _exit(kParentGoneStatus);
}

}  // namespace helpers
