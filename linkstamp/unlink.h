#pragma once
// --unlink: the links a host wrote taken back, for notes that are gone. Laid
// out as a batch: lines in and out, one store, one access request and at
// most one search; a link is cleared only while it is still the note's.
#include <optional>
#include <string>

#include "error_code.h"
#include "platform.h"
#include "request.h"
#include "run.h"

namespace linkstamp {

// Whether the reminder's link is still the one the host wrote: the
// request's url or its previousUrl, compared as a stamp compares them. No
// link, or one the user put there, is left alone.
bool decideCleared(const std::optional<std::string>& existing, const Input& input, const TextEquality& text);

// Leaves run.existing set, and run.applied true when the link was cleared
// and the reminder saved; "reminders_url_save_failed" when the save fails
// (the link stays), or "reminders_timeout" when it gave up waiting for its
// turn. Ends the process instead, saving nothing, when the host has gone.
[[nodiscard]] std::optional<ErrorCode> clearLink(Run& run, const Platform& platform);

// Reads the whole of standard input as JSON Lines of stamp requests and
// writes one line per request, in input order, each as soon as it is done:
// {"id","nativeId","cleared","url"} with the link the reminder carries
// after the run ("" when none), or {"id","error"} (id null for a line that
// did not decode). Exit status 0 once every line is written; an access
// failure ends the run before any line, as it ends a batch.
[[noreturn]] void runUnlink(const Platform& platform);

}  // namespace linkstamp
