// Test-only, preloaded into the program: kills the process with SIGKILL at
// the Nth call (N from LINKSTAMP_KILL_AT) of the calls that change what is
// on disk or on the reply stream, so a test can stop a run between any two
// of them. A write that is due is first carried out in part, which is what
// a kill in the middle of it leaves behind. Reads, and closing a file, change
// nothing on disk and are not counted; nor is flock, which changes no file.
// Without LINKSTAMP_KILL_AT every call goes through untouched.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static long killAt;
static long calls;
// With LINKSTAMP_OLD_FILE_SYSTEM set, plays a file system that has neither
// unnamed files (O_TMPFILE) nor RENAME_EXCHANGE, as some network ones.
static int oldFileSystem;

__attribute__((constructor)) static void start(void) {
  const char* at = getenv("LINKSTAMP_KILL_AT");
  killAt = at != NULL ? strtol(at, NULL, 10) : 0;
  oldFileSystem = getenv("LINKSTAMP_OLD_FILE_SYSTEM") != NULL;
}

// Counts the call; true when it is the one to die at.
static int due(void) {
  long n = __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
  return killAt > 0 && n == killAt;
}

static void die(void) {
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

ssize_t write(int fd, const void* buffer, size_t size) {
  if (due()) {
    if (size > 1) syscall(SYS_write, fd, buffer, size / 2);
    die();
  }
  return syscall(SYS_write, fd, buffer, size);
}

int openat(int dirFd, const char* path, int flags, ...) {
  mode_t mode = 0;
  // O_TMPFILE holds O_DIRECTORY's bit, so only all of its bits mean it.
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
    if (due()) die();
    if (oldFileSystem && (flags & O_TMPFILE) == O_TMPFILE) {
      errno = EOPNOTSUPP;
      return -1;
    }
  }
  return (int)syscall(SYS_openat, dirFd, path, flags, mode);
}

int openat64(int dirFd, const char* path, int flags, ...) __attribute__((alias("openat")));

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  if (due()) die();
  return (int)syscall(SYS_linkat, fromDir, from, toDir, to, flags);
}

int fchmod(int fd, mode_t mode) {
  if (due()) die();
  return (int)syscall(SYS_fchmod, fd, mode);
}

int ftruncate(int fd, off_t length) {
  if (due()) die();
  return (int)syscall(SYS_ftruncate, fd, length);
}

int fsync(int fd) {
  if (due()) die();
  return (int)syscall(SYS_fsync, fd);
}

int fdatasync(int fd) {
  if (due()) die();
  return (int)syscall(SYS_fdatasync, fd);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  if (due()) die();
  return (int)syscall(SYS_renameat2, fromDir, from, toDir, to, 0);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  if (due()) die();
  if (oldFileSystem && (flags & RENAME_EXCHANGE)) {
    errno = EINVAL;
    return -1;
  }
  return (int)syscall(SYS_renameat2, fromDir, from, toDir, to, flags);
}

int rename(const char* from, const char* to) {
  if (due()) die();
  return (int)syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0);
}

int unlinkat(int dirFd, const char* path, int flags) {
  if (due()) die();
  return (int)syscall(SYS_unlinkat, dirFd, path, flags);
}

int unlink(const char* path) {
  if (due()) die();
  return (int)syscall(SYS_unlinkat, AT_FDCWD, path, 0);
}
