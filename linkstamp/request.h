#pragma once
// The request a host writes on standard input.
#include <optional>
#include <string>
#include <string_view>

namespace linkstamp {

// An absent optional field differs from the empty text.
struct Input {
  std::string id;
  std::optional<std::string> listId;
  std::string marker;
  std::string url;
  std::optional<std::string> previousUrl;
  std::optional<std::string> nativeId;
};

// None when the bytes are not one JSON object in UTF-8 with the members the
// request needs, with nothing after it but whitespace. A leading UTF-8 byte
// order mark is allowed; UTF-16 and UTF-32 are not. A member of ours given twice is refused, since either value
// could be the one the host meant.
std::optional<Input> decodeRequest(std::string_view bytes);

}  // namespace linkstamp
