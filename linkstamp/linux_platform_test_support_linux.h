#pragma once
// The Linux platform in process, over a store at a given root, for a
// process of the test's own: a fake one, or the real one in a child.
#include <filesystem>

#include "link_parser_linux.h"
#include "main_queue_linux.h"
#include "os_version_linux.h"
#include "platform.h"
#include "reminders_store_linux.h"
#include "text_equality_linux.h"

namespace linkstamp::testing {

struct LinuxPlatformParts {
  LinuxMainQueue mainQueue;
  SteadyClock clock;
  LinuxOsVersion os;
  LinuxLinkParser links;
  IcuTextEquality text;
  // The clock the store's saves time their wait for a list's lock on; none
  // means the steady clock above, as the program runs.
  const Clock* saveClock = nullptr;

  // Access is granted: the store's root is the test's own.
  Platform platform(Process& process, const std::filesystem::path& root) {
    return Platform{process,
                    mainQueue,
                    clock,
                    os,
                    links,
                    text,
                    [this, root] { return makeLinuxRemindersStore(root, {saveClock != nullptr ? saveClock : &clock}); },
                    [] { return AccessStatus::kFullAccess; }};
  }
};

}  // namespace linkstamp::testing
