#pragma once
// The state of one run, each part named by its role. Written on the main
// thread only: store answers reach it through blocks on the main queue.
#include <memory>
#include <optional>
#include <string>

#include "reminders_store.h"
#include "request.h"

namespace linkstamp {

struct Run {
  std::optional<Input> input;
  // The link parsed from input->url, written as it is into the reminder.
  std::shared_ptr<const Link> link;
  std::unique_ptr<RemindersStore> store;
  bool authorized = false;
  bool finished = false;  // set last, after authorized
  AccessCompletion completion;
  std::string rawId;
  std::shared_ptr<Reminder> reminder;
  std::optional<std::string> existing;
  bool applied = false;
};

}  // namespace linkstamp
