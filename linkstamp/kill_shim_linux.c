// Test-only, preloaded into the program: kills the process with SIGKILL at
// the Nth call (N from LINKSTAMP_KILL_AT) of the calls that change what is
// on disk or on the reply stream, so a test can stop a run between any two
// of them. A write that is due is first carried out in part, which is what
// a kill in the middle of it leaves behind. Reads, and closing a file, change
// nothing on disk and are not counted; nor is flock, which changes no file.
// Without LINKSTAMP_KILL_AT every call goes through untouched.
//
// It also plays file systems and faults a test cannot make for real:
//   LINKSTAMP_OLD_FILE_SYSTEM  no unnamed files (O_TMPFILE) and no flags to
//                              renameat2 (neither RENAME_EXCHANGE nor
//                              RENAME_NOREPLACE), as some FUSE and network
//                              file systems
//   LINKSTAMP_STUCK_TEMPORARY  a file at an item's temporary name
//                              (".<name>.linkstamp.tmp") that cannot be
//                              removed or renamed (EPERM), as another user's
//                              in a list that users share (mode 1777)
//   LINKSTAMP_EIO_READ_BACK    reads of a file the run created fail with EIO,
//                              through any descriptor, as a disk that fails
//                              to read back what it was just given
//   LINKSTAMP_LOCK_TIME_FLIES  each flock that finds the lock taken moves the
//                              monotonic clock 5 seconds on, so that a wait
//                              for a lock held throughout runs out at once
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static long killAt;
static long calls;
static int oldFileSystem;
static int stuckTemporary;
static int eioReadBack;
static int lockTimeFlies;
static long timeAhead;  // seconds the monotonic clock is moved on

// The files the run created, for LINKSTAMP_EIO_READ_BACK.
enum { kMostCreated = 64 };
static struct stat created[kMostCreated];
static int createdCount;

__attribute__((constructor)) static void start(void) {
  const char* at = getenv("LINKSTAMP_KILL_AT");
  killAt = at != NULL ? strtol(at, NULL, 10) : 0;
  oldFileSystem = getenv("LINKSTAMP_OLD_FILE_SYSTEM") != NULL;
  stuckTemporary = getenv("LINKSTAMP_STUCK_TEMPORARY") != NULL;
  eioReadBack = getenv("LINKSTAMP_EIO_READ_BACK") != NULL;
  lockTimeFlies = getenv("LINKSTAMP_LOCK_TIME_FLIES") != NULL;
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

static int isStuck(const char* path) {
  static const char kSuffix[] = ".linkstamp.tmp";
  size_t length = strlen(path);
  return stuckTemporary && length >= sizeof kSuffix - 1 && strcmp(path + length - (sizeof kSuffix - 1), kSuffix) == 0;
}

static int refuse(int error) {
  errno = error;
  return -1;
}

static int wasCreated(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  for (int i = 0; i < createdCount; ++i) {
    if (created[i].st_dev == st.st_dev && created[i].st_ino == st.st_ino) return 1;
  }
  return 0;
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
  const int creates = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
  if (creates) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
    if (due()) die();
    if (oldFileSystem && (flags & O_TMPFILE) == O_TMPFILE) return refuse(EOPNOTSUPP);
  }
  int fd = (int)syscall(SYS_openat, dirFd, path, flags, mode);
  if (fd >= 0 && creates && eioReadBack && createdCount < kMostCreated && fstat(fd, &created[createdCount]) == 0) {
    ++createdCount;
  }
  return fd;
}

int openat64(int dirFd, const char* path, int flags, ...) __attribute__((alias("openat")));

// The calls below are handed on to whatever comes next (a sanitizer's
// interceptor, or the C library), so that wrapping them hides nothing.
#define NEXT(name) ((__typeof__(&(name)))dlsym(RTLD_NEXT, #name))

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  if (eioReadBack && wasCreated(fd)) return refuse(EIO);
  static __typeof__(&pread) next;
  if (next == NULL) next = NEXT(pread);
  return next(fd, buffer, size, offset);
}

ssize_t read(int fd, void* buffer, size_t size) {
  if (eioReadBack && wasCreated(fd)) return refuse(EIO);
  static __typeof__(&read) next;
  if (next == NULL) next = NEXT(read);
  return next(fd, buffer, size);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) __attribute__((alias("pread")));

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
  if (isStuck(from)) return refuse(EPERM);
  return (int)syscall(SYS_renameat2, fromDir, from, toDir, to, 0);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  if (due()) die();
  if (oldFileSystem && flags != 0) return refuse(EINVAL);
  // An exchange moves both names; a stuck file stands at either.
  if (isStuck(from) || ((flags & RENAME_EXCHANGE) && isStuck(to))) return refuse(EPERM);
  return (int)syscall(SYS_renameat2, fromDir, from, toDir, to, flags);
}

int rename(const char* from, const char* to) {
  if (due()) die();
  if (isStuck(from)) return refuse(EPERM);
  return (int)syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0);
}

int unlinkat(int dirFd, const char* path, int flags) {
  if (due()) die();
  if (isStuck(path)) return refuse(EPERM);
  return (int)syscall(SYS_unlinkat, dirFd, path, flags);
}

int unlink(const char* path) {
  if (due()) die();
  if (isStuck(path)) return refuse(EPERM);
  return (int)syscall(SYS_unlinkat, AT_FDCWD, path, 0);
}

int flock(int fd, int operation) {
  static __typeof__(&flock) next;
  if (next == NULL) next = NEXT(flock);
  int result = next(fd, operation);
  if (result != 0 && errno == EWOULDBLOCK && lockTimeFlies) {
    __atomic_add_fetch(&timeAhead, 5, __ATOMIC_SEQ_CST);
    errno = EWOULDBLOCK;
  }
  return result;
}

int clock_gettime(clockid_t clock, struct timespec* now) {
  static __typeof__(&clock_gettime) next;
  if (next == NULL) next = NEXT(clock_gettime);
  int result = next(clock, now);
  if (result == 0 && clock == CLOCK_MONOTONIC) now->tv_sec += __atomic_load_n(&timeAhead, __ATOMIC_SEQ_CST);
  return result;
}
