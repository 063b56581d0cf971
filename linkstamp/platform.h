#pragma once
// Everything a run needs from the system it runs on.
#include <functional>
#include <memory>

#include "access_status.h"
#include "clock.h"
#include "link.h"
#include "main_queue.h"
#include "os_version.h"
#include "process.h"
#include "reminders_store.h"
#include "store_changes.h"
#include "text_equality.h"

namespace linkstamp {

struct Platform {
  Process& process;
  MainQueue& mainQueue;
  const Clock& clock;
  const OsVersionSource& osVersion;
  const LinkParser& linkParser;
  const TextEquality& text;
  // Called once, only after the request and its link have passed their checks,
  // so a bad request never makes the system ask the user for access.
  std::function<std::unique_ptr<RemindersStore>()> makeStore;
  // Where reminders access stands, read without a store, so that reading it
  // never makes the system ask the user.
  std::function<AccessStatus()> accessStatus;
  // Whether the process that started this run has gone: no save starts
  // after that (the host would never hear of it).
  std::function<bool()> hostGone = [] { return false; };
  // For --watch: news of the store's changes and of the input's end, or
  // null when the system gives no way to watch. Made only once access
  // has been read as granted.
  std::function<std::unique_ptr<StoreChanges>()> watchStore = nullptr;
};

}  // namespace linkstamp
