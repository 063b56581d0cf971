// How long a change on disk takes to reach the host as a line of
// linkstamp --watch: p50, p99 and the worst over many changes, against
// the 300 ms bound. Each change is an item written into a list of a
// store in a temporary directory, made once the previous line has come
// and the line spacing has passed ("spaced"), or at once after it
// ("close", which the 100 ms spacing holds back).
//   linkstamp_watch_latency path/to/linkstamp [changes [spaced|close]]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The next line from fd within 5 s; false when none came.
bool readLine(int fd, std::string& buffer) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (buffer.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char bytes[256];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n <= 0) return false;
    buffer.append(bytes, static_cast<std::size_t>(n));
  }
  buffer.erase(0, buffer.find('\n') + 1);
  return true;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
  return v[at];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s path/to/linkstamp [changes [spaced|close]]\n", argv[0]);
    return 2;
  }
  const int changes = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 1000;
  if (changes <= 0) return 2;
  const bool spaced = argc <= 3 || std::string(argv[3]) != "close";
  char pattern[] = "/tmp/linkstamp-watch-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path data = pattern;
  const fs::path list = data / "reminders" / "Inbox";
  fs::create_directories(list);

  // The environment as it is, the store's place set, made before the fork.
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).substr(0, 14) != "XDG_DATA_HOME=") entries.emplace_back(*e);
  }
  entries.push_back("XDG_DATA_HOME=" + data.string());
  std::vector<char*> envp;
  envp.reserve(entries.size() + 1);
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = argv[1];
  std::string mode = "--watch";
  char* childArgv[] = {program.data(), mode.data(), nullptr};

  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0) _exit(127);
    execve(childArgv[0], childArgv, envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // Time for the watch to be set up before the first change.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(changes));
  std::string buffer;
  int missed = 0;
  for (int i = 0; i < changes; ++i) {
    // Past the spacing, so that what is timed is the change's own way out.
    if (spaced) std::this_thread::sleep_for(std::chrono::milliseconds(110));
    const auto start = Clock::now();
    {
      std::ofstream item(list / ("item" + std::to_string(i % 50) + ".ics"), std::ios::trunc);
      item << "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:" << i << "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    }
    if (!readLine(out[0], buffer)) {
      ++missed;
      continue;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // A change can make one more line (a write and its close, apart):
    // let it come before the next change is timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(spaced ? 60 : 0));
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      char bytes[256];
      if (read(out[0], bytes, sizeof bytes) <= 0) break;
    }
    buffer.clear();
  }
  close(in[1]);
  int status = 0;
  waitpid(child, &status, 0);
  fs::remove_all(data);
  if (ms.empty()) {
    std::printf("watch latency: no line came for %d changes\n", missed);
    return 1;
  }
  const int over =
      static_cast<int>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 300.0; }));
  std::printf(
      "watch latency (%s, %zu changes): p50 %.1f ms, p99 %.1f ms, worst %.1f ms; over 300 ms: %d; "
      "no line: %d\n",
      spaced ? "spaced" : "close", ms.size(), percentile(ms, 0.5), percentile(ms, 0.99),
      *std::max_element(ms.begin(), ms.end()), over, missed);
  return over == 0 && missed == 0 ? 0 : 1;
}
