// A run whose host ended before the run's main began has another parent
// already (init, or a subreaper such as a session manager), which it would
// watch in vain. The host names itself in TIDEWELL_HOST_PID, so such a run
// ends before it saves; without the variable, or with a value that names no
// process, the run goes on as before.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "program_test_support_linux.h"

namespace linkstamp::testing {
namespace {

constexpr char kRequest[] = R"({"id":"plain","marker":"m","url":"https://e.com/new"})";
constexpr char kItem[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\nBEGIN:VTODO\r\nUID:plain\r\nSUMMARY:plain\r\n"
    "END:VTODO\r\nEND:VCALENDAR\r\n";

struct Start {
  const char* name;
  const char* hostPid;  // "host" for the host's own pid; nullptr for unset
  int status;
  bool saves;
};

void PrintTo(const Start& start, std::ostream* out) { *out << start.name; }

class OrphanStart : public ::testing::TestWithParam<Start> {
 protected:
  TempDir dir;
  fs::path item() const { return dir.path() / "data" / "reminders" / "Home" / "plain.ics"; }
  void SetUp() override {
    writeFile(item(), kItem);
    writeFile(dir.path() / "request", kRequest);
  }

  // A subreaper forks the host, which forks the run's process and ends; once
  // the host has gone, that process starts the program, under the
  // subreaper. The subreaper exits with the program's status (100 and up
  // when a signal ended it).
  int runOrphan() {
    const pid_t reaper = fork();
    if (reaper == 0) {
      prctl(PR_SET_CHILD_SUBREAPER, 1);
      int hostAlive[2];
      if (pipe(hostAlive) != 0) _exit(90);
      const pid_t host = fork();
      if (host == 0) {
        const pid_t self = getpid();
        if (fork() == 0) {
          close(hostAlive[1]);
          char byte = 0;
          if (read(hostAlive[0], &byte, 1) != 0) _exit(91);
          startProgram(self);
        }
        _exit(0);
      }
      close(hostAlive[1]);
      close(hostAlive[0]);
      int status = 0;
      waitpid(host, &status, 0);
      // The run, now the subreaper's own.
      if (wait(&status) < 0) _exit(92);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
    }
    int status = 0;
    if (waitpid(reaper, &status, 0) != reaper || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  [[noreturn]] void startProgram(pid_t host) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::erase_if(env, [](const std::string& e) {
      return e.starts_with("TIDEWELL_HOST_PID=") || e.starts_with("XDG_DATA_HOME=");
    });
    if (const char* hostPid = GetParam().hostPid; hostPid != nullptr) {
      env.push_back("TIDEWELL_HOST_PID=" + (std::string(hostPid) == "host" ? std::to_string(host) : hostPid));
    }
    env.push_back("XDG_DATA_HOME=" + (dir.path() / "data").string());
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int in = open((dir.path() / "request").c_str(), O_RDONLY);
    const int out = open((dir.path() / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(93);
    std::string program = LINKSTAMP_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    execve(program.c_str(), argv, envp.data());
    _exit(94);
  }
};

TEST_P(OrphanStart, ARunWhoseNamedHostHasGoneEndsBeforeItSaves) {
  EXPECT_EQ(runOrphan(), GetParam().status);
  const std::string after = readFile(item());
  if (GetParam().saves) {
    EXPECT_NE(after.find("URL:https://e.com/new\r\n"), std::string::npos) << after;
    EXPECT_NE(readFile(dir.path() / "stdout").find(R"("applied":true)"), std::string::npos);
  } else {
    EXPECT_EQ(after, kItem);
    EXPECT_EQ(readFile(dir.path() / "stdout"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(EachNaming, OrphanStart,
                         ::testing::Values(Start{"TheGoneHost", "host", 3, false},
                                           Start{"NoHostNamed", nullptr, 0, true},
                                           Start{"NotAProcessId", "host-1", 0, true},
                                           Start{"ProcessOne", "1", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linkstamp::testing
