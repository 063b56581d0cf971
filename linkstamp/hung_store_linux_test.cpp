// A run whose store hangs inside its file system still ends with its host,
// and leaves the list's lock free for the next run: at once when the hang
// is in a lookup's read, once the save bound (5 s) has passed when it is in
// a save's write. The hang comes from a preloaded shim (hang_shim_linux.c)
// that waits inside the kernel where no handled signal can run. A stand-in
// host starts the run as the package does and is then killed.
#include <gtest/gtest.h>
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

struct Hang {
  const char* name;
  const char* shimSwitch;
  bool inSave;
};

void PrintTo(const Hang& hang, std::ostream* out) { *out << hang.name; }

class HungStore : public ::testing::TestWithParam<Hang> {
 protected:
  TempDir dir;
  fs::path data() const { return dir.path() / "data"; }
  fs::path item() const { return data() / "reminders" / "Home" / "plain.ics"; }
  void SetUp() override { writeFile(item(), kItem); }

  // Forks the host, which starts the run with the shim and its request and
  // then waits to be killed. The run (and only it) holds `life`'s write
  // end, which the shim also tells of the hang on. Host and run share a
  // process group, so that a test that fails can end them whole.
  pid_t startHost(int life) {
    const pid_t host = fork();
    if (host != 0) return host;
    setpgid(0, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    // Each variable set below once, in place of any this process has.
    std::erase_if(env, [](const std::string& e) {
      for (const char* set : {"XDG_DATA_HOME=", "LD_PRELOAD=", "ASAN_OPTIONS=", "TIDEWELL_HOST_PID="}) {
        if (e.starts_with(set)) return true;
      }
      return e.starts_with("LINKSTAMP_HANG_");
    });
    env.push_back("XDG_DATA_HOME=" + data().string());
    env.push_back("LD_PRELOAD=" HANG_SHIM);
    env.push_back(std::string(GetParam().shimSwitch) + "=1");
    env.push_back("LINKSTAMP_HANG_TELL_FD=" + std::to_string(life));
    env.push_back("TIDEWELL_HOST_PID=" + std::to_string(getpid()));
    // As in the kill shim's tests: a shared ASan runtime refuses a shim
    // loaded ahead of it unless told.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    int in[2];
    if (pipe(in) != 0) _exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = LINKSTAMP_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t run = 0;
    if (posix_spawn(&run, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) _exit(1);
    close(in[0]);
    close(life);
    const std::string request = kRequest;
    if (write(in[1], request.data(), request.size()) != static_cast<ssize_t>(request.size())) _exit(1);
    close(in[1]);
    for (;;) pause();
  }
};

TEST_P(HungStore, TheRunEndsAfterItsHostAndFreesTheList) {
  int life[2];
  ASSERT_EQ(pipe(life), 0);
  const pid_t host = startHost(life[1]);
  ASSERT_GT(host, 0);
  setpgid(host, host);
  close(life[1]);
  // Whatever is left of host and run when the test ends, on any path: one
  // left over would hold the test runner's output open.
  struct EndGroup {
    pid_t group;
    ~EndGroup() {
      kill(-group, SIGKILL);
      waitpid(group, nullptr, WNOHANG);
    }
  } endGroup{host};
  pollfd hung{life[0], POLLIN, 0};
  char byte = 0;
  ASSERT_EQ(poll(&hung, 1, 10000), 1) << "the run never reached the hang";
  ASSERT_EQ(read(life[0], &byte, 1), 1);
  kill(host, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(host, &status, 0), host);

  // Whether the run has gone within the time: end of file, nothing more told.
  auto endsWithin = [&](int milliseconds) {
    pollfd waiting{life[0], POLLIN, 0};
    return poll(&waiting, 1, milliseconds) == 1 && read(life[0], &byte, 1) == 0;
  };
  if (GetParam().inSave) {
    // A save once begun is given its time; a busy machine can only end it later.
    EXPECT_FALSE(endsWithin(1000)) << "the save was cut short at once";
    EXPECT_TRUE(endsWithin(5000 + 3000)) << "the hung save kept the run alive past its bound";
  } else {
    EXPECT_TRUE(endsWithin(1000)) << "the hung read kept the run alive";
  }
  close(life[0]);

  // Nothing was saved, and the list's lock is free: the next run saves at once.
  EXPECT_EQ(readFile(item()), kItem);
  const ChildResult next = runChild(LINKSTAMP_PROGRAM, kRequest, {"XDG_DATA_HOME=" + data().string()});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.out.find(R"("applied":true)"), std::string::npos) << next.out;
  EXPECT_NE(readFile(item()).find("URL:https://e.com/new\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EachWait, HungStore,
                         ::testing::Values(Hang{"InALookupRead", "LINKSTAMP_HANG_READS", false},
                                           Hang{"InASave", "LINKSTAMP_HANG_WRITES", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linkstamp::testing
