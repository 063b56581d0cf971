/* Times two commands run one after the other, round after round, so that
 * both meet the same machine load, and prints the median wall time of each
 * in seconds: "A B". Each is started directly (no shell) with its standard
 * input from the file given before it; output goes to /dev/null.
 * Usage: alternate ROUNDS WARMUP STDIN_A CMD_A... -- STDIN_B CMD_B... */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double timeOne(char** argv, const char* input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  double start = now();
  pid_t child;
  if (posix_spawn(&child, argv[0], &actions, NULL, argv, environ) != 0) {
    fprintf(stderr, "alternate: cannot start %s\n", argv[0]);
    exit(2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  double elapsed = now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "alternate: %s failed\n", argv[0]);
    exit(2);
  }
  return elapsed;
}

static int byValue(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* v, int n) {
  qsort(v, (size_t)n, sizeof *v, byValue);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char** argv) {
  if (argc < 7) {
    fprintf(stderr, "usage: alternate ROUNDS WARMUP STDIN_A CMD_A... -- STDIN_B CMD_B...\n");
    return 2;
  }
  int rounds = atoi(argv[1]), warmup = atoi(argv[2]);
  const char* inputA = argv[3];
  const char* inputB = NULL;
  char** a = argv + 4;
  char** b = NULL;
  for (int i = 4; i + 2 < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      argv[i] = NULL;
      inputB = argv[i + 1];
      b = argv + i + 2;
      break;
    }
  }
  if (b == NULL || rounds < 1) return 2;
  double* ta = calloc((size_t)rounds, sizeof *ta);
  double* tb = calloc((size_t)rounds, sizeof *tb);
  for (int i = -warmup; i < rounds; ++i) {
    double x = timeOne(a, inputA);
    double y = timeOne(b, inputB);
    if (i >= 0) {
      ta[i] = x;
      tb[i] = y;
    }
  }
  printf("%.6f %.6f\n", median(ta, rounds), median(tb, rounds));
  return 0;
}
