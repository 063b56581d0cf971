#include "unlink.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "access.h"
#include "apply.h"
#include "batch.h"
#include "reply.h"
#include "request_check.h"
#include "resolve.h"

namespace linkstamp {
namespace {

// A reminder is its list and its identifier in that list.
using ReminderKey = std::pair<std::string, std::string>;

ReminderKey keyOf(const Reminder& reminder) {
  return {reminder.calendarIdentifier(), reminder.calendarItemIdentifier()};
}

// Requests for one reminder share one object, as in a batch: the second
// sees what the first left, and saves over that save.
void shareReminders(const std::vector<Run*>& runs) {
  std::map<ReminderKey, std::shared_ptr<Reminder>> seen;
  for (Run* run : runs) {
    if (run->reminder) run->reminder = seen.try_emplace(keyOf(*run->reminder), run->reminder).first->second;
  }
}

std::optional<std::string> idOf(const Run& run) {
  if (!run.input) return std::nullopt;
  return run.input->id;
}

}  // namespace

bool decideCleared(const std::optional<std::string>& existing, const Input& input, const TextEquality& text) {
  // With a link there, the stamp's rule says whether it is still ours.
  return existing && decideApplied(existing, input, text);
}

std::optional<ErrorCode> clearLink(Run& run, const Platform& platform) {
  Reminder& reminder = *run.reminder;
  run.existing = reminder.URL();
  run.applied = decideCleared(run.existing, *run.input, platform.text);
  if (!run.applied) return std::nullopt;
  reminder.clearURL();
  // No one would hear of this save; the host asks again later, and the
  // rule makes that safe. A save under way is not stopped.
  if (platform.hostGone()) platform.process.end(kHostGoneStatus);
  if (!run.store->saveReminder(reminder, /*commit=*/true)) {
    // Otherwise the cleared link stays pending on the object, and a later
    // save's commit would write it.
    reminder.rollback();
    run.applied = false;
    return run.store->saveTimedOut() ? ErrorCode::kTimeout : ErrorCode::kSaveFailed;
  }
  return std::nullopt;
}

void runUnlink(const Platform& platform) {
  Process& process = platform.process;
  std::optional<std::string> bytes = process.readAllInput();
  if (!bytes) process.fail(ErrorCode::kInvalidInput);
  std::vector<Run> runs;
  std::vector<std::optional<ErrorCode>> outcomes;
  {
    const std::vector<std::string_view> lines = splitRequests(*bytes);
    runs.resize(lines.size());
    outcomes.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) runs[i].input = decodeRequest(lines[i]);
  }
  bytes.reset();

  // The stamp's checks, so that bad input gets the codes it gets there. The
  // link itself is only compared, never written: it goes at once.
  std::vector<std::size_t> passed;
  std::vector<Run*> checked;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    outcomes[i] = checkRequest(runs[i], platform.linkParser);
    runs[i].link.reset();
    if (outcomes[i]) continue;
    passed.push_back(i);
    checked.push_back(&runs[i]);
  }

  // No store before a request has passed its checks, so that bad requests
  // alone never make the system ask the user.
  Access access;
  if (!checked.empty()) {
    if (auto refused = obtainAccess(access, platform)) process.fail(*refused);
    for (Run* run : checked) run->store = access.store.get();
    std::vector<std::optional<ErrorCode>> resolved = resolveReminders(checked, platform);
    for (std::size_t k = 0; k < passed.size(); ++k) outcomes[passed[k]] = resolved[k];
    shareReminders(checked);
  }

  // After a failed save the shared object is rolled back to what it read,
  // and the run cannot tell what the store holds instead; so a later
  // request for that reminder is not tried on it and fails alike.
  std::set<ReminderKey> unsaved;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!outcomes[i]) {
      ReminderKey key = keyOf(*runs[i].reminder);
      if (unsaved.count(key) != 0) {
        outcomes[i] = ErrorCode::kSaveFailed;
      } else if ((outcomes[i] = clearLink(runs[i], platform))) {
        unsaved.insert(std::move(key));
      }
    }
    std::optional<std::string> line;
    if (!outcomes[i]) {
      // Read back from the reminder: what it carries now.
      line = serializeReply(runs[i].input->id, runs[i].reminder->calendarItemIdentifier(), "cleared", runs[i].applied,
                            runs[i].reminder->URL().value_or(""));
    }
    // A reply that cannot be serialised fails as in a batch.
    if (!line) line = serializeErrorLine(idOf(runs[i]), outcomes[i].value_or(ErrorCode::kSaveFailed));
    // A host that no longer reads would not hear of the saves still to
    // come, so none is made; the status stays 0, as for a batch.
    line->push_back('\n');
    if (!process.writeReply(*line)) break;
    runs[i] = Run{};
  }
  process.end(0);
  std::abort();  // end never returns, which a compiler cannot see through a virtual call
}

}  // namespace linkstamp
