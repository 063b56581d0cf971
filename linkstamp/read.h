#pragma once
// --read: what became of each linked reminder, many at once, for a host
// that shows a note beside its reminder. Found as a stamp finds them, read
// and never written: no access request, no save, no lock.
#include <optional>
#include <string>
#include <string_view>

#include "platform.h"
#include "run.h"

namespace linkstamp {

// The reply line of a request whose reminder was found (no line feed):
// "id" as received, "nativeId", "linked" (whether the reminder's link is
// the request's url, compared as the apply rule compares), "url" (its link
// now, or ""), and the details' members (reminder_details_json.h). None
// when a text is not UTF-8.
std::optional<std::string> readReplyOf(const Run& run, const ReminderDetails& details, const TextEquality& text);

// The reply line of a request that failed: {"id":<id>,"error":"<code>"},
// the id null when the request did not decode.
std::string readErrorLine(const std::optional<std::string>& id, ErrorCode code);

// Reads the whole of standard input as --batch does (one request a line,
// splitRequests), then writes one line per request in input order, each
// with its line feed, and ends with exit status 0. A request that fails its
// checks answers its code. Access is only read, never asked for: unless it
// is granted, every request that passed its checks answers
// "reminders_access_denied". The rest are resolved together as a batch
// resolves them (one pass of lookups, at most one search, one 25 s limit);
// one found whose details cannot be told answers
// "reminders_receipt_missing". A line the host does not take within the
// writer's bound ends the run, and so does the host's going.
[[noreturn]] void runRead(const Platform& platform);

}  // namespace linkstamp
