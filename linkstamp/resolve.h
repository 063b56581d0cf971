#pragma once
// Finding the one reminder a request names: directly by identifier, then by
// searching a list (or every list) for its identifier or its marker line.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error_code.h"
#include "platform.h"
#include "run.h"

namespace linkstamp {

inline constexpr std::string_view kReminderPrefix = "x-apple-reminder://";

// The identifier with every occurrence of the prefix removed.
std::string removeReminderPrefix(std::string_view id);

// The first reminder, in the given order, whose identifier or external
// identifier equals rawId, or one of whose note lines equals the marker. An
// empty marker takes no part: it would match every reminder without notes.
// Nor does an empty rawId (an id that is empty or only the prefix): it would
// match a reminder with an empty UID that the request never named.
std::shared_ptr<Reminder> firstMatch(const ReminderList& reminders, std::string_view rawId, std::string_view marker,
                                     const TextEquality& text);

// Resolves each run, given in input order, with its input checked and its
// store granted: every direct lookup first, all in one call to the store,
// then one search (one fetch, one pass, one wait) for all whose lookups found
// nothing. The lookups and the search share one limit. For each run: none
// with run.reminder set, or "reminders_timeout" (the lookups or the search
// did not answer in time) or "reminders_receipt_missing".
std::vector<std::optional<ErrorCode>> resolveReminders(const std::vector<Run*>& runs, const Platform& platform);

// The same for one run, whose lookups are made one by one, each
// identifier only once the one before it found nothing.
[[nodiscard]] std::optional<ErrorCode> resolveReminder(Run& run, const Platform& platform);

}  // namespace linkstamp
