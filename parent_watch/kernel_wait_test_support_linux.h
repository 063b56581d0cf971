#pragma once
// For the watch's Linux tests: a wait inside the kernel that only a fatal
// signal ends.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sched.h>

namespace helpers::testing {

// Waits until the process ends, in a wait that no handled signal ends and a
// fatal one does, as a thread inside a file system's request does when the
// file system (FUSE, a hard NFS mount) does not answer: the wait of a vfork
// parent for its child. clone(2), CLONE_VFORK: "the execution of the
// calling process is suspended until the child releases its virtual memory
// resources"; the kernel waits killably (kernel/fork.c, wait_for_vfork_done).
// The child has memory of its own (no CLONE_VM), holds none of the
// process's files, and ends with it (PR_SET_PDEATHSIG with SIGKILL). It
// makes raw system calls only: a sanitizer's runtime, copied from a process
// with other threads, may be held by one of them.
inline void waitInsideKernel() {
  const long self = syscall(SYS_getpid);
  if (syscall(SYS_clone, CLONE_VFORK | SIGCHLD, 0, 0, 0, 0) == 0) {
    syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    syscall(SYS_close_range, 0, ~0U, 0);
    if (syscall(SYS_getppid) != self) syscall(SYS_exit_group, 0);
    for (;;) syscall(SYS_ppoll, nullptr, 0, nullptr, nullptr, 0);
  }
  // Not reached while the child lives, and it lives as long as this process.
  for (;;) pause();
}

}  // namespace helpers::testing
