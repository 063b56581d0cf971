// The parent-death signal follows the thread that started the helper. A
// host whose starting thread ends lives on, and so must the helper; it
// still ends with the host process, whichever of its threads ends last.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "parent_watch/parent_watch.h"
#include "parent_watch/watch_test_support.h"

namespace {

using helpers::testing::endsWithin;

// Waits until the thread `tid` of this process has been reaped: by then the
// kernel has handed its children to another thread and signalled them.
bool threadGone(pid_t tid) {
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  for (int i = 0; i < 500; ++i) {
    if (access(task.c_str(), F_OK) != 0) return true;
    usleep(10000);
  }
  return false;
}

// Two host threads in turn, each started after the previous one ended; the
// first starts the helper. The host then tells the test, with one byte
// on `told`, that every one of them has gone.
TEST(ParentWatchThreads, AThreadsEndIsNotTheHostsEnd) {
  int helperPipe[2];
  int told[2];
  ASSERT_EQ(pipe(helperPipe), 0);
  ASSERT_EQ(pipe(told), 0);
  const pid_t host = fork();
  ASSERT_NE(host, -1);
  if (host == 0) {
    pid_t helper = 0;
    pid_t tid = 0;
    int ready[2];
    if (pipe(ready) != 0) _exit(1);
    std::thread starter([&] {
      tid = static_cast<pid_t>(syscall(SYS_gettid));
      helper = fork();
      if (helper == 0) {
        helpers::watchParent();
        if (write(ready[1], "w", 1) != 1) _exit(1);
        for (;;) pause();
      }
      // The thread ends only once the helper watches.
      char byte = 0;
      if (read(ready[0], &byte, 1) != 1) _exit(1);
    });
    starter.join();
    if (!threadGone(tid)) _exit(1);
    // The thread that took the helper in ends as well.
    std::thread other([&] { tid = static_cast<pid_t>(syscall(SYS_gettid)); });
    other.join();
    if (!threadGone(tid)) _exit(1);
    close(helperPipe[1]);
    if (write(told[1], &helper, sizeof helper) != sizeof helper) _exit(1);
    for (;;) pause();
  }
  close(helperPipe[1]);
  close(told[1]);
  pid_t helper = 0;
  pollfd ready{told[0], POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 10000), 1);
  ASSERT_EQ(read(told[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
  ASSERT_GT(helper, 0);
  // The signal was sent before the thread was reaped; a helper that took it
  // as its host's end is gone within moments.
  EXPECT_FALSE(endsWithin(helperPipe[0], 300)) << "a thread's end ended the helper";
  kill(host, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(host, &status, 0), host);
  const bool ended = endsWithin(helperPipe[0], 1000);
  EXPECT_TRUE(ended) << "the helper outlived its host";
  if (!ended) kill(helper, SIGKILL);
  close(helperPipe[0]);
  close(told[0]);
}

}  // namespace
