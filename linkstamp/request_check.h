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

}  // namespace linkstamp
