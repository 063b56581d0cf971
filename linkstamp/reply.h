#pragma once
// The reply a successful run writes on standard output.
#include <optional>
#include <string>
#include <string_view>

#include "error_code.h"
#include "run.h"

namespace linkstamp {

// Compact JSON with every forward slash escaped, as the platform's own JSON
// writer produces it. None when a text is not valid UTF-8.
std::optional<std::string> serializeReply(std::string_view id, std::string_view nativeId, bool applied,
                                          std::string_view url);

// The same reply with its flag under another name ("cleared" for an unlink).
std::optional<std::string> serializeReply(std::string_view id, std::string_view nativeId, std::string_view flag,
                                          bool value, std::string_view url);

// A mode's error line for one request, {"id":…,"error":"<code>"}, escaped
// as a reply is; a null id for a request that gave none (it did not decode).
std::string serializeErrorLine(const std::optional<std::string>& id, ErrorCode code);

// The reply of a run whose link was applied or kept: read back from the
// reminder now, after the save, so that it tells what the store holds.
std::optional<std::string> replyOf(const Run& run);

}  // namespace linkstamp
