// Bench-only, preloaded into linkstamp by windows.sh: notes when each call
// of a save's last steps starts and ends (monotonic nanoseconds), and what it
// was given, and writes them to $LINKSTAMP_TRACE when the program exits. The
// calls are handed on to the C library unchanged.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Once this many calls are noted, later ones are still handed on but leave no record.
enum { kMostCalls = 4096 };
// Static storage starts zeroed, so a call still running when the trace is written shows 0 as its
// end. Longer descriptions are cut to 95 characters.
static struct {
  const char* name;
  long long start, end;
  char what[96];
} calls[kMostCalls];
static int count;

static long long now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Returns the slot for end(), or -1 when the table is full, which end() ignores. The start time is
// read last, so copying the text stays outside the measured span.
static int begin(const char* name, const char* what) {
  if (count >= kMostCalls) return -1;
  int i = count++;
  calls[i].name = name;
  snprintf(calls[i].what, sizeof calls[i].what, "%s", what);
  calls[i].start = now();
  return i;
}

static void end(int i) {
  if (i >= 0) calls[i].end = now();
}

// RTLD_NEXT finds the definition after this library's own; calling the plain name would recurse
// into the wrapper. Each wrapper keeps the result in a static, so only its early calls pay for the
// lookup.
#define NEXT(name) ((__typeof__(&(name)))dlsym(RTLD_NEXT, #name))

int fstatat(int dir, const char* path, struct stat* st, int flags) {
  static __typeof__(&fstatat) next;
  if (next == NULL) next = NEXT(fstatat);
  int i = begin("fstatat", path);
  int result = next(dir, path, st, flags);
  end(i);
  return result;
}

// Noted under the same name as fstatat, so the trace reads alike whichever entry point the program
// was linked to.
int fstatat64(int dir, const char* path, struct stat64* st, int flags) {
  static __typeof__(&fstatat64) next;
  if (next == NULL) next = NEXT(fstatat64);
  int i = begin("fstatat", path);
  int result = next(dir, path, st, flags);
  end(i);
  return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  static __typeof__(&renameat2) next;
  if (next == NULL) next = NEXT(renameat2);
  // For example, renaming a to b with flags 2 is noted as "a>b:2".
  char what[96];
  snprintf(what, sizeof what, "%s>%s:%u", from, to, flags);
  int i = begin("renameat2", what);
  int result = next(fromDir, from, toDir, to, flags);
  end(i);
  return result;
}

int unlinkat(int dir, const char* path, int flags) {
  static __typeof__(&unlinkat) next;
  if (next == NULL) next = NEXT(unlinkat);
  int i = begin("unlinkat", path);
  int result = next(dir, path, flags);
  end(i);
  return result;
}

int fsync(int fd) {
  static __typeof__(&fsync) next;
  if (next == NULL) next = NEXT(fsync);
  int i = begin("fsync", "");
  int result = next(fd);
  end(i);
  return result;
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  static __typeof__(&pread) next;
  if (next == NULL) next = NEXT(pread);
  int i = begin("pread", "");
  ssize_t result = next(fd, buffer, size, offset);
  end(i);
  return result;
}

// One body serves both names, so these calls also appear as pread.
ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) __attribute__((alias("pread")));

// Runs on a normal exit, but not after _exit or a fatal signal, which leave no trace. Mode "w"
// replaces an earlier trace.
__attribute__((destructor)) static void finish(void) {
  const char* out = getenv("LINKSTAMP_TRACE");
  if (out == NULL) return;
  FILE* file = fopen(out, "w");
  if (file == NULL) return;
  for (int i = 0; i < count; ++i) {
    fprintf(file, "%s %lld %lld %s\n", calls[i].name, calls[i].start, calls[i].end, calls[i].what);
  }
  fclose(file);
}
