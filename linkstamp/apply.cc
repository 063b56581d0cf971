#include "apply.h"

namespace linkstamp {

bool decideApplied(const std::optional<std::string>& existing, const Input& input, const TextEquality& text) {
  if (!existing) return true;
  if (text.equal(*existing, input.url)) return true;
  if (!input.previousUrl) return false;
  return text.equal(*existing, *input.previousUrl);
}

std::optional<ErrorCode> applyLink(Run& run, const Platform& platform) {
  Reminder& reminder = *run.reminder;
  run.existing = reminder.URL();
  run.applied = decideApplied(run.existing, *run.input, platform.text);
  if (!run.applied) return std::nullopt;
  run.existing.reset();
  reminder.setURL(*run.link);
  // No one would hear of this save; the host sends the stamp again later,
  // and the apply rule makes that safe. A save under way is not stopped.
  if (platform.hostGone()) platform.process.end(kHostGoneStatus);
  if (!run.store->saveReminder(reminder, /*commit=*/true)) {
    // Otherwise the unsaved link stays pending on the object, and a later
    // save's commit in the same batch would write it.
    reminder.rollback();
    return run.store->saveTimedOut() ? ErrorCode::kTimeout : ErrorCode::kSaveFailed;
  }
  return std::nullopt;
}

}  // namespace linkstamp
