// A batch, and a stamp's reply, on every kind of standard output a host may
// hand over: a pipe set non-blocking on the shared open file description and
// read slowly gets every line; a terminal, a socket or a file whose writes
// stall, none of them read, ends the run within the limit, exit 0, with no
// save after the line not taken. Each run is a child process (it ends by
// exiting), over the Linux store, with a short limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "batch.h"
#include "driver.h"
#include "linux_platform_test_support_linux.h"
#include "process_posix.h"
#include "temp_files_test_support_linux.h"

namespace linkstamp::testing {
namespace {

constexpr Seconds kShortLimit{0.3};

std::string itemName(int i) { return "r" + std::to_string(1000 + i); }

std::string itemFile(int i) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\nBEGIN:VTODO\r\nUID:u" + std::to_string(i) +
         "\r\nSUMMARY:s\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

std::string request(int i, std::size_t pathLength) {
  return R"({"id":")" + itemName(i) + R"(","marker":"","url":"https://e.com/)" + std::string(pathLength, 'p') + "/" +
         std::to_string(i) + "\"}";
}

// A store of `count` reminders, and one request line for each.
struct Batch {
  Batch(const fs::path& root, int count, std::size_t pathLength) : root(root), count(count) {
    for (int i = 0; i < count; ++i) {
      writeFile(root / "L" / (itemName(i) + ".ics"), itemFile(i));
      input += request(i, pathLength) + "\n";
    }
  }
  bool saved(int i) const { return readFile(root / "L" / (itemName(i) + ".ics")).find("URL:") != std::string::npos; }
  int savedCount() const {
    int saved = 0;
    for (int i = 0; i < count; ++i) saved += this->saved(i) ? 1 : 0;
    return saved;
  }
  fs::path root;
  int count;
  std::string input;
};

using Body = std::function<int(const Platform&)>;

// Runs body in a child whose standard input holds `input` and whose standard
// output is `output`; the child's exit status, or none when it had not
// ended within the time (then it is killed). afterFork runs in this process
// once the child is there: a thread started before the fork would leave the
// child a copy of a process with threads, which the thread sanitizer refuses.
std::optional<int> runInChild(const Body& body, const std::string& input, int output, const fs::path& root,
                              Seconds limit, const WriteCall& write = ::write,
                              const std::function<void()>& afterFork = {}) {
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(in[1]);
    signal(SIGPIPE, SIG_IGN);
    if (dup2(in[0], STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(3);
    PosixProcess process(limit, write);
    LinuxPlatformParts parts;
    const Platform platform = parts.platform(process, root);
    _exit(body(platform));
  }
  close(in[0]);
  if (afterFork) afterFork();
  // The run reads all its input before its first line.
  std::string_view pending = input;
  while (!pending.empty()) {
    const ssize_t n = ::write(in[1], pending.data(), pending.size());
    if (n <= 0) break;
    pending.remove_prefix(static_cast<size_t>(n));
  }
  close(in[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

int batchBody(const Platform& platform) {
  runBatch(platform);
  return 4;  // never reached: the batch ends by exiting
}

// Everything waiting on fd now, without waiting for more.
std::string drain(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string bytes;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

int lineCount(const std::string& bytes) {
  int lines = 0;
  for (char c : bytes) lines += c == '\n' ? 1 : 0;
  return lines;
}

// The line that was not taken had its save made before it; none after.
void expectSavesUpToTheLineNotTaken(const Batch& batch, int taken) {
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, batch.count);
  EXPECT_EQ(batch.savedCount(), taken + 1);
  for (int i = 0; i <= taken && i < batch.count; ++i) EXPECT_TRUE(batch.saved(i)) << i;
}

// The name of a terminal's slave end, by the call safe beside threads.
std::string slaveName(int master) {
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) throw std::runtime_error("ptsname");
  return name;
}

// A terminal, raw so that bytes pass as written; the test holds both ends.
struct Terminal {
  Terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("pty");
    slave = open(slaveName(master).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("pty slave");
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
  ~Terminal() {
    close(slave);
    close(master);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  // Fills what the terminal holds for its reader, through a descriptor of
  // its own set non-blocking, so that the next write finds no room.
  void fill() const {
    const int filler = open(slaveName(master).c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (filler < 0) throw std::runtime_error("pty filler");
    const std::string chunk(512, 'f');
    while (::write(filler, chunk.data(), chunk.size()) > 0) {
    }
    close(filler);
  }
  int master = -1;
  int slave = -1;
};

TEST(BatchOutputs, ANonBlockingPipeReadSlowlyGetsEveryLine) {
  TempDir dir;
  const Batch batch(dir.path() / "reminders", 300, 100);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  // One page: the pipe is full again and again between the reader's turns.
  fcntl(out[1], F_SETPIPE_SZ, 4096);
  // The host's own descriptor, non-blocking for every process that shares it.
  fcntl(out[1], F_SETFL, O_NONBLOCK);
  std::string lines;
  std::thread reader;
  auto startReading = [&] {
    reader = std::thread([&] {
      char buffer[65536];
      for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        lines.append(buffer, static_cast<size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
  };
  // Far longer than the reader's pauses, so every line is taken in time.
  const std::optional<int> status =
      runInChild(batchBody, batch.input, out[1], batch.root, Seconds{10.0}, ::write, startReading);
  close(out[1]);
  reader.join();
  close(out[0]);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(lineCount(lines), batch.count);
  EXPECT_EQ(batch.savedCount(), batch.count);
}

TEST(BatchOutputs, ATerminalNeverReadEndsTheBatchWithinTheLimit) {
  TempDir dir;
  const Batch batch(dir.path() / "reminders", 200, 1500);
  Terminal terminal;
  const auto start = std::chrono::steady_clock::now();
  const std::optional<int> status = runInChild(batchBody, batch.input, terminal.slave, batch.root, kShortLimit);
  ASSERT_EQ(status, 0) << "the batch hung on a terminal no one reads";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // A line cut off by a full terminal has no line feed: it was not taken.
  expectSavesUpToTheLineNotTaken(batch, lineCount(drain(terminal.master)));
}

TEST(BatchOutputs, ASocketNeverReadEndsTheBatchWithinTheLimit) {
  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    TempDir dir;
    const Batch batch(dir.path() / "reminders", 200, 1500);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const int size = 4096;
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    if (nonBlocking) fcntl(ends[0], F_SETFL, O_NONBLOCK);
    const std::optional<int> status = runInChild(batchBody, batch.input, ends[0], batch.root, kShortLimit);
    close(ends[0]);
    const std::string lines = drain(ends[1]);
    close(ends[1]);
    ASSERT_EQ(status, 0) << "the batch hung on a socket no one reads";
    expectSavesUpToTheLineNotTaken(batch, lineCount(lines));
  }
}

// write(2) to a file whose file system stopped answering blocks until it
// answers (for a file O_NONBLOCK changes nothing): here the writes after
// the first `before` block for good, as a hung network mount's would.
WriteCall stallingAfter(int before) {
  auto calls = std::make_shared<int>(0);
  return [calls, before](int fd, const void* bytes, std::size_t count) -> ssize_t {
    if ((*calls)++ < before) return ::write(fd, bytes, count);
    for (;;) pause();
  };
}

// A regular file for standard output, read back once the run has ended.
class OutputFile {
 public:
  explicit OutputFile(const fs::path& path) : path_(path) {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error("open");
  }
  ~OutputFile() { close(fd_); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  int fd() const { return fd_; }
  std::string bytes() const { return readFile(path_); }

 private:
  fs::path path_;
  int fd_ = -1;
};

TEST(BatchOutputs, AFileWhoseWritesStallEndsTheBatchWithinTheLimit) {
  TempDir dir;
  const Batch batch(dir.path() / "reminders", 50, 100);
  OutputFile output(dir.path() / "out");
  const std::optional<int> status =
      runInChild(batchBody, batch.input, output.fd(), batch.root, kShortLimit, stallingAfter(10));
  ASSERT_EQ(status, 0) << "the batch hung on a stalled write";
  EXPECT_EQ(lineCount(output.bytes()), 10);
  expectSavesUpToTheLineNotTaken(batch, 10);
}

// A stamp's reply keeps the same bound: the run ends, exit 0, its save made.
TEST(StampOutputs, AReplyThatFindsNoRoomEndsTheRunWithinTheLimit) {
  struct Case {
    const char* name;
    std::function<std::optional<int>(const std::string&, const fs::path&, const fs::path&)> run;
  };
  const Case cases[] = {
      {"terminal",
       [](const std::string& input, const fs::path& root, const fs::path&) {
         Terminal terminal;
         terminal.fill();
         return runInChild(runLinkstamp, input, terminal.slave, root, kShortLimit);
       }},
      {"stalled file",
       [](const std::string& input, const fs::path& root, const fs::path& scratch) {
         OutputFile output(scratch / "out");
         return runInChild(runLinkstamp, input, output.fd(), root, kShortLimit, stallingAfter(0));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Batch one(dir.path() / "reminders", 1, 100);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.run(request(0, 100), one.root, dir.path()), 0) << "the run hung on its reply";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(one.saved(0));
  }
}

}  // namespace
}  // namespace linkstamp::testing
