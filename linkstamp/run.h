#pragma once
// The state of one request, each part named by its role. Written on the
// main thread only: store answers reach it through blocks on the main queue.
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
  // The store of this run or of the whole batch, owned by its Access.
  RemindersStore* store = nullptr;
  std::string rawId;
  std::shared_ptr<Reminder> reminder;
  // The reminder's link as the run found it, while it may be the reply's.
  std::optional<std::string> existing;
  bool applied = false;
};

}  // namespace linkstamp
