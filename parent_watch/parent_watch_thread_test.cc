// The parent-death signal follows the thread that started the helper. A
// host whose starting thread ends lives on, and so must the helper; it
// still ends with the host process, whichever of its threads ends last.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "parent_watch/parent_watch.h"
#include "parent_watch/watch_test_support.h"

extern char** environ;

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

// The helper is this test program started again with kHelperVariable
// naming the descriptor it reports on once it watches: a process forked
// from a thread other than the main one may not start threads of its own
// under ThreadSanitizer, a freshly started one may.
constexpr const char* kHelperVariable = "PARENT_WATCH_THREAD_TEST_HELPER";

[[maybe_unused]] const bool helperMode = [] {
  const char* report = std::getenv(kHelperVariable);
  if (report == nullptr) return false;
  helpers::watchParent();
  if (write(static_cast<int>(std::strtol(report, nullptr, 10)), "w", 1) != 1) _exit(1);
  for (;;) pause();
}();

// Starts the helper from the calling thread, with `ready` to report on, and
// waits until it watches.
pid_t startHelper(int ready[2]) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::string report = kHelperVariable;
  report += '=';
  report += std::to_string(ready[1]);
  env.push_back(std::move(report));
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  pid_t helper = 0;
  if (posix_spawn(&helper, self, nullptr, nullptr, argv, envp.data()) != 0) return 0;
  pollfd watching{ready[0], POLLIN, 0};
  char byte = 0;
  if (poll(&watching, 1, 10000) != 1 || read(ready[0], &byte, 1) != 1) return 0;
  return helper;
}

// Two host threads in turn, each started after the previous one ended; the
// first starts the helper. The host then tells the test, with the helper's
// pid on `told`, that both have gone.
TEST(ParentWatchThreads, AThreadsEndIsNotTheHostsEnd) {
  int helperPipe[2];
  int told[2];
  ASSERT_EQ(pipe(helperPipe), 0);
  ASSERT_EQ(pipe(told), 0);
  const pid_t host = fork();
  ASSERT_NE(host, -1);
  if (host == 0) {
    // One process group with the helper, so that a test that fails can end
    // them whole.
    setpgid(0, 0);
    close(helperPipe[0]);
    int ready[2];
    if (pipe(ready) != 0) _exit(1);
    pid_t helper = 0;
    pid_t tid = 0;
    std::thread starter([&] {
      tid = static_cast<pid_t>(syscall(SYS_gettid));
      helper = startHelper(ready);
    });
    starter.join();
    if (helper == 0 || !threadGone(tid)) _exit(1);
    // The thread that took the helper in ends as well.
    std::thread other([&] { tid = static_cast<pid_t>(syscall(SYS_gettid)); });
    other.join();
    if (!threadGone(tid)) _exit(1);
    close(helperPipe[1]);
    if (write(told[1], &helper, sizeof helper) != sizeof helper) _exit(1);
    for (;;) pause();
  }
  setpgid(host, host);
  close(helperPipe[1]);
  close(told[1]);
  pid_t helper = 0;
  pollfd ready{told[0], POLLIN, 0};
  const bool started = poll(&ready, 1, 20000) == 1 &&
                       read(told[0], &helper, sizeof helper) == static_cast<ssize_t>(sizeof helper);
  if (started) {
    // The signal was sent before the thread was reaped; a helper that took
    // it for its host's end is gone within moments.
    EXPECT_FALSE(endsWithin(helperPipe[0], 300)) << "a thread's end ended the helper";
    kill(host, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(host, &status, 0), host);
    EXPECT_TRUE(endsWithin(helperPipe[0], 1000)) << "the helper outlived its host";
  } else {
    ADD_FAILURE() << "the host did not start a watching helper";
  }
  // Whatever is left of host and helper.
  kill(-host, SIGKILL);
  waitpid(host, nullptr, WNOHANG);
  close(helperPipe[0]);
  close(told[0]);
}

}  // namespace
