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

// The link check of takeRequest alone, on a run already decoded: parses
// run.input->url into run.link. A batch lets each link go after its check
// and calls this again before that request's save; the parser answers the
// same text alike, so it fails then only with a parser that does not.
[[nodiscard]] std::optional<ErrorCode> parseLink(Run& run, const LinkParser& parser);

}  // namespace linkstamp
