#pragma once
// Finding the one reminder a request names: directly by identifier, then by
// searching a list (or every list) for its identifier or its marker line.
#include <memory>
#include <string>
#include <string_view>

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

// Leaves run.rawId and run.reminder set, or ends the run with
// "reminders_timeout" or "reminders_receipt_missing".
void resolveReminder(Run& run, const Platform& platform);

}  // namespace linkstamp
