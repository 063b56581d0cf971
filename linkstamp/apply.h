#pragma once
// Whether the requested link may go into the reminder, and writing it.
#include <optional>
#include <string>

#include "error_code.h"
#include "platform.h"
#include "run.h"

namespace linkstamp {

// The exit status of a run that ended, before a save, because its host had gone.
inline constexpr int kHostGoneStatus = 3;

// The link is written only where it replaces nothing the user chose: no link
// yet, the same link, or the link the host wrote last time.
bool decideApplied(const std::optional<std::string>& existing, const Input& input, const TextEquality& text);

// Leaves run.applied set, run.existing set to the link kept when not
// applied (none once a link is applied: it may be long, and a save has no
// use for it), and the reminder saved when applied; "reminders_url_save_failed" when the save fails, or
// "reminders_timeout" when it gave up waiting for its turn. Ends the
// process instead, saving nothing, when the host has gone.
[[nodiscard]] std::optional<ErrorCode> applyLink(Run& run, const Platform& platform);

}  // namespace linkstamp
