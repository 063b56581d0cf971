#pragma once
// The store and the one request for reminders access that a stamp run, a
// whole batch or --request-access makes.
#include <memory>
#include <optional>

#include "error_code.h"
#include "platform.h"

namespace linkstamp {

// Written on the main thread only: the answer reaches it through a block on
// the main queue.
struct Access {
  std::unique_ptr<RemindersStore> store;
  // The status was not determined before this request: its answer is the
  // user's first.
  bool firstAnswer = false;
  bool authorized = false;
  bool finished = false;  // set last, after authorized
  AccessCompletion completion;
};

// Makes the store and asks for access with the request that suits the
// running system, waiting at most the limit for the answer. False when no
// answer came in time.
[[nodiscard]] bool askForAccess(Access& access, const Platform& platform);

// As askForAccess, for a stamp: "reminders_timeout" without an answer,
// "reminders_access_denied" for a refusal; none when access is granted.
[[nodiscard]] std::optional<ErrorCode> obtainAccess(Access& access, const Platform& platform);

}  // namespace linkstamp
