#pragma once
// The Linux reminders store: a directory of lists, each a directory of
// iCalendar item files (the common "vdir" layout of local task and calendar
// tools), read and written exactly by the store's own reader (README.md).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "clock.h"
#include "reminders_store.h"
#include "wait.h"

namespace linkstamp {

// How long a save waits for its turn in a list: another run of linkstamp
// saving there holds the list's lock, usually for a few milliseconds. The
// same limit as each of the run's other waits: the access answer never
// waits on Linux, so a run still waits at most twice 25 seconds (the search
// and this). Each save's wait has the whole limit, so that many short turns
// beside another batch never add up to a refusal; once one wait of a store
// in a list has run out, its later saves in that list that find the lock
// taken give up at once, so a batch waits past the limit no more than once
// per list (saves in other lists still wait their turn). Timed on clock;
// none means the process's steady clock.
struct SaveLockWait {
  const Clock* clock = nullptr;
  Seconds limit = kWaitLimit;
};

// Runs the writing part of a save, once the list's lock is held, and answers
// its answer: the process holds off its own end while that part runs, so
// that a save once begun finishes (a wait for the lock is not held off).
// Empty runs it as it is.
using SaveRunner = std::function<bool(const std::function<bool()>& write)>;

// $XDG_DATA_HOME/reminders, or $HOME/.local/share/reminders when
// XDG_DATA_HOME is null, empty or not absolute; none when HOME is not
// absolute either. Takes the environment's values as given so that it stays
// a pure function.
std::optional<std::filesystem::path> remindersRoot(const char* xdgDataHome, const char* home);

// A store over the tree at root. Nothing is created: a missing root is an
// empty store. With no root (or an empty one) there is no store to reach,
// and access is refused.
std::unique_ptr<RemindersStore> makeLinuxRemindersStore(const std::optional<std::filesystem::path>& root,
                                                        SaveLockWait lockWait = {}, SaveRunner writes = {});

// The answer such a store gives to a request for access, without making
// one: there is no user to ask here.
bool remindersAccessGranted(const std::optional<std::filesystem::path>& root);

}  // namespace linkstamp
