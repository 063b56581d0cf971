// Test-only, preloaded into the program: plays a file system whose calls
// hang, as a FUSE server that has stopped or a network share that is gone
// do. The call waits inside the kernel in a wait that no handled signal
// ends and a fatal one does (the file system's own request waits are
// killable), until the process ends:
//   LINKSTAMP_HANG_READS   every read of an item file (*.ics), as the lookup
//                          does them
//   LINKSTAMP_HANG_WRITES  every write to a file that is not a standard
//                          stream, which only a save does
// Just before it waits, it writes one byte to the descriptor that
// LINKSTAMP_HANG_TELL_FD names, if any, so that a test knows.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int hangReads;
static int hangWrites;
static int tellFd = -1;

__attribute__((constructor)) static void start(void) {
  hangReads = getenv("LINKSTAMP_HANG_READS") != NULL;
  hangWrites = getenv("LINKSTAMP_HANG_WRITES") != NULL;
  const char* tell = getenv("LINKSTAMP_HANG_TELL_FD");
  if (tell != NULL) tellFd = (int)strtol(tell, NULL, 10);
}

static int regularFile(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

static int itemFile(int fd) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 4) return 0;
  path[length] = '\0';
  return regularFile(fd) && strcmp(path + length - 4, ".ics") == 0;
}

// The wait of a vfork parent for its child (clone(2), CLONE_VFORK: "the
// execution of the calling process is suspended until the child releases
// its virtual memory resources"), which the kernel waits killably. The
// child has memory of its own, closes every descriptor (it holds no lock
// of the run's), and ends with the thread that waits (PR_SET_PDEATHSIG).
// Raw system calls only, in the child: it must not enter a runtime that
// the parent's threads may hold.
static void hang(void) {
  if (tellFd >= 0) {
    const char byte = 'h';
    (void)syscall(SYS_write, tellFd, &byte, 1);
  }
  const long self = syscall(SYS_getpid);
  if (syscall(SYS_clone, CLONE_VFORK | SIGCHLD, 0, 0, 0, 0) == 0) {
    (void)syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    (void)syscall(SYS_close_range, 0, ~0U, 0);
    if (syscall(SYS_getppid) != self) syscall(SYS_exit_group, 0);
    for (;;) (void)syscall(SYS_ppoll, NULL, 0, NULL, NULL, 0);
  }
  for (;;) (void)syscall(SYS_ppoll, NULL, 0, NULL, NULL, 0);
}

#define NEXT(name) ((__typeof__(&(name)))dlsym(RTLD_NEXT, #name))

ssize_t read(int fd, void* buffer, size_t size) {
  if (hangReads && itemFile(fd)) hang();
  return NEXT(read)(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  if (hangReads && itemFile(fd)) hang();
  return NEXT(pread)(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) __attribute__((alias("pread")));

ssize_t write(int fd, const void* buffer, size_t size) {
  if (hangWrites && fd > STDERR_FILENO && regularFile(fd)) hang();
  return NEXT(write)(fd, buffer, size);
}
