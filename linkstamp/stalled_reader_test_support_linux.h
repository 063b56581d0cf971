#pragma once
// A host that stops reading but keeps its end of the pipe open, for the
// many-request modes: the mode runs in a child process of the test (it ends
// by exiting) over the Linux platform, with a short bound on each line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "linux_platform_test_support_linux.h"
#include "platform.h"
#include "process_posix.h"

namespace linkstamp::testing {

// The child's exit status, or none when it had not ended within the time.
inline std::optional<int> waitFor(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

struct StalledRun {
  std::optional<int> status;  // none when the child hung
  std::string lines;          // what the child wrote before it ended
};

// Runs the mode in a child over the store at root with the whole input
// written first (every mode reads all its input before its first line),
// then reads nothing until the child has ended. Use under
// ASSERT_NO_FATAL_FAILURE.
inline void runWithStalledReader(void (*mode)(const Platform&), std::string_view input,
                                 const std::filesystem::path& root, StalledRun& result) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Without an exec nothing closes on its own: the input must see its end.
    close(in[1]);
    close(out[0]);
    signal(SIGPIPE, SIG_IGN);
    if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0) _exit(3);
    PosixProcess process(Seconds{0.3});
    LinuxPlatformParts parts;
    mode(parts.platform(process, root));
    _exit(4);  // the modes end by exiting
  }
  close(in[0]);
  close(out[1]);
  for (std::string_view pending = input; !pending.empty();) {
    const ssize_t n = write(in[1], pending.data(), pending.size());
    ASSERT_GT(n, 0);
    pending.remove_prefix(static_cast<size_t>(n));
  }
  close(in[1]);

  result.status = waitFor(pid, std::chrono::seconds(60));
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  char buffer[65536];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) result.lines.append(buffer, static_cast<size_t>(n));
  close(out[0]);
}

}  // namespace linkstamp::testing
