#pragma once
// Whether bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), as every text that goes into a reply
// must be.
#include <string_view>

namespace linkstamp {

bool isValidUtf8(std::string_view bytes);

}  // namespace linkstamp
