#pragma once
// The reply a successful run writes on standard output.
#include <optional>
#include <string>
#include <string_view>

#include "run.h"

namespace linkstamp {

// Compact JSON with every forward slash escaped, as the platform's own JSON
// writer produces it. None when a text is not valid UTF-8.
std::optional<std::string> serializeReply(std::string_view id, std::string_view nativeId, bool applied,
                                          std::string_view url);

// The reply of a run whose link was applied or kept: read back from the
// reminder now, after the save, so that it tells what the store holds.
std::optional<std::string> replyOf(const Run& run);

}  // namespace linkstamp
