#pragma once
// --batch: many stamps in one run, for a host that stamps hundreds of
// reminders at once. One store, one access request and at most one search
// serve them all; each request gets the answer a run of its own would give.
#include <string_view>
#include <vector>

#include "platform.h"

namespace linkstamp {

// The requests of a batch, one a line (JSON Lines). Every line feed ends a
// request, and what follows the last one is a request too unless it is
// empty: a trailing line feed adds none, an empty line before it is a
// request (which fails to decode), and empty input holds none.
std::vector<std::string_view> splitRequests(std::string_view input);

// Reads the whole of standard input, then writes one line per request in
// input order, each as soon as it is done: the reply a run of its own would
// print, or {"error":"<code>"} with that request's code. Ends with exit
// status 0 once every line is written. An access failure ends the batch as
// it ends a run, before any line: its code, exit status 1.
[[noreturn]] void runBatch(const Platform& platform);

}  // namespace linkstamp
