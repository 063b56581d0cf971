// linkstamp on Linux: the same run as on macOS, over the reminders store kept
// in the user's data directory.
#include <csignal>
#include <cstdlib>

#include "link_parser_linux.h"
#include "main_queue_linux.h"
#include "mode.h"
#include "os_version_linux.h"
#include "parent_watch/parent_watch.h"
#include "process_posix.h"
#include "reminders_store_linux.h"
#include "store_watch_linux.h"
#include "text_equality_linux.h"

int main(int argc, char** argv) {
  using namespace linkstamp;
  // A host that stops reading must not kill the run mid-way: a reply that
  // cannot be written after the save leaves the run's status as it is.
  std::signal(SIGPIPE, SIG_IGN);
  // Ends with its host, even one killed while this run waits on a lock.
  helpers::watchParent();

  PosixProcess process;
  LinuxMainQueue mainQueue;
  SteadyClock clock;
  LinuxOsVersion osVersion;
  LinuxLinkParser linkParser;
  IcuTextEquality text;
  auto root = [] { return remindersRoot(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); };
  const Platform platform{
      process, mainQueue, clock, osVersion, linkParser, text,
      [&root, &clock] { return makeLinuxRemindersStore(root(), {&clock}, helpers::finishBeforeEnding); },
      // No one is ever asked here: access is the store's own answer.
      [&root] { return remindersAccessGranted(root()) ? AccessStatus::kFullAccess : AccessStatus::kDenied; },
      helpers::parentGone,
      [&root, &clock]() -> std::unique_ptr<StoreChanges> {
        const auto where = root();
        return where ? watchLinuxStore(*where, clock) : nullptr;
      }};
  return runMode(chooseMode(argc, argv), platform);
}
