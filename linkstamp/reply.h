#pragma once
// The reply a successful run writes on standard output.
#include <optional>
#include <string>
#include <string_view>

namespace linkstamp {

// Compact JSON with every forward slash escaped, as the platform's own JSON
// writer produces it. None when a text is not valid UTF-8.
std::optional<std::string> serializeReply(std::string_view id, std::string_view nativeId, bool applied,
                                          std::string_view url);

}  // namespace linkstamp
