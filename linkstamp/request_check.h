#pragma once
// The checks a request passes before anything asks for reminders access.
#include <optional>
#include <string_view>

#include "error_code.h"
#include "link.h"
#include "run.h"

namespace linkstamp {

// Decodes the request into run.input and parses its link into run.link:
// "invalid_linkstamp_input" when it does not decode, "invalid_linkstamp"
// when the parser rejects the link or its scheme is not http or https.
[[nodiscard]] std::optional<ErrorCode> takeRequest(Run& run, std::string_view bytes, const LinkParser& parser);

// The checks of takeRequest on a request already decoded into run.input
// (none when it did not decode), in the same order, with the same codes. A
// batch lets each link go after its check and calls this again just before
// that request's save; the parser answers the same text alike, so it fails
// then only with a parser that does not.
[[nodiscard]] std::optional<ErrorCode> checkRequest(Run& run, const LinkParser& parser);

}  // namespace linkstamp
