#include <signal.h>
#include <unistd.h>

#include <cstddef>

#include "nudger/helper.h"
#include "parent_watch/parent_watch.h"

int main(int argc, char** argv) {
  // The host may close its end before the report is written. The helper
  // still ends with status 0: a write to a closed pipe then fails with EPIPE,
  // which the report writer drops, instead of killing the process.
  ::signal(SIGPIPE, SIG_IGN);
  // Ends with its host, even one killed while a window server does not answer.
  helpers::watchParent();
  // An exec with an empty argument vector leaves no program name to skip.
  const std::size_t count = argc > 0 ? static_cast<std::size_t>(argc - 1) : 0;
  const char* const* arguments = argc > 0 ? argv + 1 : argv;
  return nudger::run_helper({arguments, count}, nudger::native_platform(), STDIN_FILENO,
                            STDOUT_FILENO);
}
