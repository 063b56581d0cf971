#include "unlink.h"

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "access.h"
#include "apply.h"
#include "reply.h"
#include "request_lines.h"
#include "shared_reminders.h"

namespace linkstamp {
namespace {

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
  // The stamp's checks, so that bad input gets the codes it gets there. The
  // link itself is only compared, never written.
  CheckedRequests requests = readCheckedRequests(platform);
  std::vector<Run>& runs = requests.runs;
  std::vector<std::optional<ErrorCode>>& outcomes = requests.outcomes;

  Access access;
  resolveForSaving(requests, access, platform);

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
