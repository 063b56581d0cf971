#pragma once
// The steps every many-request mode shares before its own work: the input
// read and split into requests, each decoded and given the stamp's checks,
// so that a request is refused alike in every mode, and those that passed
// resolved against one store.
#include <cstddef>
#include <optional>
#include <vector>

#include "access.h"
#include "error_code.h"
#include "platform.h"
#include "run.h"

namespace linkstamp {

struct CheckedRequests {
  std::vector<Run> runs;                           // one per request, in input order
  std::vector<std::optional<ErrorCode>> outcomes;  // a request's code so far
  std::vector<std::size_t> passed;                 // the indices of the requests that passed their checks
  std::vector<Run*> checked;                       // the same, as runs
};

// Reads the whole of standard input (failing the run with
// "invalid_input" if it cannot be read), then decodes and checks each
// request. The input and each request's text go as soon as they are
// decoded, and each parsed link once it is checked: a mode that needs it
// parses it again, so that one is held at a time.
CheckedRequests readCheckedRequests(const Platform& platform);

// Resolves the requests that passed against the given store, setting their
// outcomes.
void resolveChecked(CheckedRequests& requests, RemindersStore& store, const Platform& platform);

// For the modes that save: when any request passed, obtains access as a
// stamp does (failing the run on a refusal), resolves those requests, and
// lets requests for one reminder share one object. No store before a
// request has passed, so that bad requests alone never make the system ask
// the user; both waits come before the first save.
void resolveForSaving(CheckedRequests& requests, Access& access, const Platform& platform);

}  // namespace linkstamp
