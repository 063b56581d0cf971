#pragma once
// Whether bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), as every text that goes into a reply
// must be.
#include <string>
#include <string_view>

namespace linkstamp {

bool isValidUtf8(std::string_view bytes);

// The same test over a text given in pieces, any of which may end inside a
// character that the next one completes (as a fold may split one), without
// joining them.
class Utf8Pieces {
 public:
  void add(std::string_view piece);
  // Whether everything added is well formed and ends on a whole character.
  bool valid() const { return valid_ && pending_.empty(); }

 private:
  std::string pending_;  // the start of a character the last piece cut off
  bool valid_ = true;
};

}  // namespace linkstamp
