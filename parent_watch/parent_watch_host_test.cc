// The host a helper must not outlive, as its environment names it: only a
// plain process id counts, and a helper whose parent is not that process
// (its host has gone, and it was handed to another) ends before anything.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "parent_watch/parent_watch.h"
#include "parent_watch/parent_watch_backend.h"

namespace {

TEST(NamedHost, OnlyAPlainProcessIdAboveOneNamesAHost) {
  struct Case {
    const char* value;
    std::optional<pid_t> host;
  };
  const Case cases[] = {
      {"4242", 4242},
      {"2", 2},
      {"2147483647", 2147483647},
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"1", std::nullopt},
      {"-4242", std::nullopt},
      {"+4242", std::nullopt},
      {"04242", std::nullopt},
      {" 4242", std::nullopt},
      {"4242 ", std::nullopt},
      {"4242\n", std::nullopt},
      {"42x", std::nullopt},
      {"0x10", std::nullopt},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(helpers::namedHost(c.value), c.host) << (c.value != nullptr ? c.value : "(unset)");
  }
}

// Forks a helper with the variable set as `value` says ("parent" for the
// test's own pid, which is the helper's parent; "self" for the helper's);
// the helper exits 0 once the watch has started.
int watchWith(const std::string& value) {
  const pid_t parent = getpid();
  const pid_t helper = fork();
  if (helper == 0) {
    if (value == "parent") {
      setenv(helpers::kHostPidVariable, std::to_string(parent).c_str(), 1);
    } else if (value == "self") {
      setenv(helpers::kHostPidVariable, std::to_string(getpid()).c_str(), 1);
    } else if (value != "unset") {
      setenv(helpers::kHostPidVariable, value.c_str(), 1);
    } else {
      unsetenv(helpers::kHostPidVariable);
    }
    helpers::watchParent();
    _exit(0);
  }
  int status = 0;
  if (waitpid(helper, &status, 0) != helper || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(NamedHost, AHelperWhoseParentIsNotTheNamedHostEndsAtOnce) {
  struct Case {
    const char* value;
    int status;
  };
  const Case cases[] = {
      {"unset", 0},     {"parent", 0}, {"self", helpers::kParentGoneStatus},
      {"not a pid", 0}, {"1", 0},      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(watchWith(c.value), c.status) << c.value;
}

}  // namespace
