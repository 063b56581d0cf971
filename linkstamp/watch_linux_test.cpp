// --watch as the host runs it: the built program over a store in a
// temporary directory, its standard input held open by the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program_test_support_linux.h"

namespace linkstamp::testing {
namespace {

// Generous for a loaded machine: lines must come, however soon.
constexpr int kLineWaitMs = 5000;

// linkstamp --watch started under a parent of its own (a forked process
// that only waits), so that the test can end that parent as a host ends.
class WatchChild {
 public:
  explicit WatchChild(const fs::path& data) {
    // Made before the fork: the environment as it is, the store's place set.
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).substr(0, 14) != "XDG_DATA_HOME=") entries.emplace_back(*e);
    }
    entries.push_back("XDG_DATA_HOME=" + data.string());
    std::vector<char*> envp;
    envp.reserve(entries.size() + 1);
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = LINKSTAMP_PROGRAM;
    std::string mode = "--watch";
    char* argv[] = {program.data(), mode.data(), nullptr};

    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    parent_ = fork();
    if (parent_ < 0) throw std::runtime_error("fork");
    if (parent_ == 0) {
      const pid_t watch = fork();
      if (watch == 0) {
        if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0) _exit(127);
        execve(argv[0], argv, envp.data());
        _exit(127);
      }
      // Holds none of the pipes, so that their ends are the program's alone.
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      int status = 0;
      waitpid(watch, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~WatchChild() {
    if (input_ >= 0) close(input_);
    if (parent_ > 0) {
      kill(parent_, SIGKILL);
      waitpid(parent_, nullptr, 0);
    }
    close(output_);
  }
  WatchChild(const WatchChild&) = delete;
  WatchChild& operator=(const WatchChild&) = delete;

  // The next line, line feed included; none when the output ended or none
  // came within the wait.
  std::optional<std::string> line(int waitMs = kLineWaitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string first = buffer_.substr(0, end + 1);
        buffer_.erase(0, end + 1);
        return first;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{output_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char bytes[4096];
      const ssize_t n = read(output_, bytes, sizeof bytes);
      if (n <= 0) {
        ended_ = true;
        return std::nullopt;
      }
      buffer_.append(bytes, static_cast<std::size_t>(n));
    }
  }
  // Whatever is left until the output ends, or none when it has not ended
  // within the wait.
  std::optional<std::string> rest() {
    while (!ended_) {
      if (!line() && !ended_) return std::nullopt;
    }
    return std::exchange(buffer_, std::string());
  }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(input_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void closeInput() {
    close(input_);
    input_ = -1;
  }
  // The watch's exit status, as its parent saw it.
  int status() {
    int status = 0;
    waitpid(parent_, &status, 0);
    parent_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Ends the parent as a killed host ends.
  void killParent() {
    kill(parent_, SIGKILL);
    waitpid(parent_, nullptr, 0);
    parent_ = -1;
  }

 private:
  pid_t parent_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
  bool ended_ = false;
};

const std::string kChanged = "{\"changed\":true}\n";

std::string item(const std::string& uid, const std::string& more = "") {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\nBEGIN:VTODO\r\nUID:" + uid + "\r\nSUMMARY:s\r\n" +
         more + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

// Waits out the lines a step may still bring (one step can make two, a
// spacing apart), so that the next step's line is its own.
void settle(WatchChild& watch) {
  while (watch.line(400)) {
  }
}

TEST(WatchProgram, WithoutAccessOneLineAndStatusZero) {
  TempDir dir;
  // A root that is no directory is refused, as for a stamp.
  writeFile(dir.path() / "reminders", "not a directory");
  WatchChild watch(dir.path());
  EXPECT_EQ(watch.line(), "{\"error\":\"reminders_access_denied\"}\n");
  EXPECT_EQ(watch.rest(), "");
  EXPECT_EQ(watch.status(), 0);
}

TEST(WatchProgram, ChangesMakeLinesUntilInputEnds) {
  TempDir dir;
  const fs::path root = dir.path() / "reminders";
  writeFile(root / "Home" / "a.ics", item("uid-a", "DESCRIPTION:note-a\r\n"));
  WatchChild watch(dir.path());
  // Nothing has changed yet; what the host writes is read and dropped.
  watch.write("anything\n");
  EXPECT_EQ(watch.line(300), std::nullopt);

  writeFile(root / "Home" / "b.ics", item("uid-b"));
  EXPECT_EQ(watch.line(), kChanged);
  settle(watch);

  // A stamp's save, through the store's own save path.
  const ChildResult stamp = runChild(LINKSTAMP_PROGRAM, R"({"id":"a","marker":"","url":"https://e.com/a"})",
                                     {"XDG_DATA_HOME=" + dir.path().string()});
  ASSERT_EQ(stamp.status, 0) << stamp.err;
  EXPECT_EQ(watch.line(), kChanged);
  settle(watch);

  fs::create_directory(root / "Work");
  EXPECT_EQ(watch.line(), kChanged);
  settle(watch);
  writeFile(root / "Work" / "c.ics", item("uid-c"));
  EXPECT_EQ(watch.line(), kChanged);

  watch.closeInput();
  EXPECT_TRUE(watch.rest().has_value());
  EXPECT_EQ(watch.status(), 0);
}

TEST(WatchProgram, AMissingRootThatComesIsALine) {
  TempDir dir;
  WatchChild watch(dir.path() / "data");
  EXPECT_EQ(watch.line(300), std::nullopt);
  fs::create_directories(dir.path() / "data" / "reminders" / "Inbox");
  EXPECT_EQ(watch.line(), kChanged);
  settle(watch);
  writeFile(dir.path() / "data" / "reminders" / "Inbox" / "a.ics", item("uid-a"));
  EXPECT_EQ(watch.line(), kChanged);
}

TEST(WatchProgram, TheHostsEndEndsTheWatch) {
  TempDir dir;
  fs::create_directories(dir.path() / "reminders");
  WatchChild watch(dir.path());
  EXPECT_EQ(watch.line(300), std::nullopt);
  watch.killParent();
  // Its output ends only when it has: the test holds its input open still.
  EXPECT_EQ(watch.rest(), "");
}

}  // namespace
}  // namespace linkstamp::testing
