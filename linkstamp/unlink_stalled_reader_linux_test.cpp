// --unlink whose host stops reading but keeps its end of the pipe open: the
// line it does not take ends the run, with no clearing after it and exit 0,
// as for a batch. The run is in a child process (it ends by exiting), over
// the Linux store, with a short limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "linux_platform_test_support_linux.h"
#include "process_posix.h"
#include "temp_files_test_support_linux.h"
#include "unlink.h"

namespace linkstamp::testing {
namespace {

constexpr int kRequests = 100;
// Each line tells its request's id back: long enough that some 40 lines
// fill a pipe's 64 KiB.
const std::string kLongId(1500, 'i');

std::string itemName(int i) { return "r" + std::to_string(1000 + i); }

[[noreturn]] void runUnlinkInChild(int input, int output, const fs::path& root) {
  signal(SIGPIPE, SIG_IGN);
  if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(3);
  PosixProcess process(Seconds{0.3});
  LinuxPlatformParts parts;
  const Platform platform = parts.platform(process, root);
  runUnlink(platform);
}

// The child's exit status, or none when it had not ended within the time.
std::optional<int> waitFor(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

TEST(UnlinkStalledReader, ALineNotTakenEndsTheRunWithNoFurtherClearing) {
  TempDir dir;
  const fs::path root = dir.path() / "reminders";
  std::string input;
  for (int i = 0; i < kRequests; ++i) {
    const std::string url = "https://e.com/" + std::to_string(i);
    writeFile(root / "L" / (itemName(i) + ".ics"), "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:u\r\nURL:" +
                                                       url + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    input.append(R"({"id":")").append(kLongId).append(R"(","nativeId":")").append(itemName(i));
    input.append(R"(","marker":"","url":")").append(url).append("\"}\n");
  }

  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Without an exec nothing closes on its own: the input must see its end.
    close(in[1]);
    close(out[0]);
    runUnlinkInChild(in[0], out[1], root);
  }
  close(in[0]);
  close(out[1]);
  std::string_view pending = input;
  while (!pending.empty()) {
    ssize_t n = write(in[1], pending.data(), pending.size());
    ASSERT_GT(n, 0);
    pending.remove_prefix(static_cast<size_t>(n));
  }
  close(in[1]);

  // This reader reads nothing until the run has ended, its end open.
  const std::optional<int> status = waitFor(pid, std::chrono::seconds(60));
  std::string lines;
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) lines.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  ASSERT_EQ(status, 0) << "the run hung on a reader that stopped reading";

  int taken = 0;
  for (std::size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; ++at) ++taken;
  int cleared = 0;
  for (int i = 0; i < kRequests; ++i) {
    if (readFile(root / "L" / (itemName(i) + ".ics")).find("URL:") == std::string::npos) ++cleared;
  }
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, kRequests);
  // The line that was not taken had its clearing made before it; none after.
  EXPECT_EQ(cleared, taken + 1);
  for (int i = 0; i <= taken; ++i) {
    EXPECT_EQ(readFile(root / "L" / (itemName(i) + ".ics")).find("URL:"), std::string::npos) << i;
  }
}

}  // namespace
}  // namespace linkstamp::testing
