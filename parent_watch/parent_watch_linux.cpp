// Linux: the kernel sends a signal when the parent ends (prctl(2),
// PR_SET_PDEATHSIG). No handler takes it: a handler cannot run while its
// thread waits inside a file system that does not answer, where only a
// fatal signal ends the wait. The signal is blocked in every thread and
// read by a watch thread of its own (signalfd); that thread then ends the
// process (parentEnded), which ends every thread, however it waits.
// Nothing else the helper holds needs undoing: its locks die with it.
//
// The signal follows the thread that started this process, not the
// process: when that thread ends and its process lives on, this process is
// handed to another thread of it (its parent process is the same) and the
// signal comes all the same. It counts only when the parent process has
// changed. The setting stays, so the end of the thread that took this
// process in sends it again, down to the host's last thread.
//
// A named host that is not the parent is watched through a pidfd
// (pidfd_open(2)), which polls readable once that process has ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "parent_watch/parent_watch.h"
#include "parent_watch/parent_watch_backend.h"

namespace helpers {
namespace {

// A signal nothing else in the helpers sends or handles.
constexpr int kParentDeathSignal = SIGUSR2;

// The named host's pidfd, once the watch holds one; -1 before or without.
std::atomic<int> hostPidfd{-1};

[[noreturn]] void watch(int signals, int host, pid_t parent) {
  for (;;) {
    pollfd ready[2] = {{signals, POLLIN, 0}, {host, POLLIN, 0}};
    if (poll(ready, host >= 0 ? 2 : 1, -1) < 0) continue;
    if (host >= 0 && ready[1].revents != 0) parentEnded();
    if (ready[0].revents != 0) {
      signalfd_siginfo info;
      static_cast<void>(read(signals, &info, sizeof info));
      if (getppid() != parent) parentEnded();
    }
  }
}

// Moves a descriptor of the watch's above the standard streams: a helper
// started with one of them closed must find it closed still, not the
// watch's.
int aboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

}  // namespace

bool namedHostEndedNow() {
  const int host = hostPidfd;
  if (host < 0) return false;
  pollfd ended{host, POLLIN, 0};
  return poll(&ended, 1, 0) == 1;
}

void watchParent(std::chrono::milliseconds saveBound) {
  setSaveBound(saveBound);
  const pid_t parent = rememberParent();
  sigset_t death;
  sigemptyset(&death);
  sigaddset(&death, kParentDeathSignal);
  // Blocked here, first in main, so every thread started later has it
  // blocked too and only the watch thread reads it.
  // Should any step fail, linkstamp still starts no save once parentGone().
  const int signals = pthread_sigmask(SIG_BLOCK, &death, nullptr) == 0
                          ? aboveStandardStreams(signalfd(-1, &death, SFD_CLOEXEC))
                          : -1;
  if (signals >= 0) {
    int host = -1;
    if (const pid_t named = hostBesideParent(); named != 0) {
      // PIDFD_NONBLOCK is not needed: the descriptor is only polled.
      host = static_cast<int>(syscall(SYS_pidfd_open, named, 0));
      if (host < 0 && errno == ESRCH) _exit(kParentGoneStatus);
      host = aboveStandardStreams(host);
      // Readable at once: it has ended, and not yet been reaped.
      pollfd ended{host, POLLIN, 0};
      if (host >= 0 && poll(&ended, 1, 0) == 1) _exit(kParentGoneStatus);
    }
    hostPidfd = host;
    try {
      std::thread([signals, host, parent] { watch(signals, host, parent); }).detach();
      static_cast<void>(prctl(PR_SET_PDEATHSIG, kParentDeathSignal));
    } catch (const std::system_error&) {
      // No thread to read the signal: it is not asked for.
    }
  }
  // A parent that ended before the signal was asked for sends none: this
  // process has been handed to another one already.
  if (getppid() != parent) _exit(kParentGoneStatus);
}

}  // namespace helpers
