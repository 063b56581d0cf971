#pragma once
#include <algorithm>
#include <string>
#include <string_view>

namespace linkstamp {

// Whole-string equality of UTF-8 texts in which canonically equivalent
// strings count as equal: no case folding, no trimming.
class TextEquality {
 public:
  virtual ~TextEquality() = default;
  virtual bool equal(std::string_view a, std::string_view b) const = 0;
  // A text that two texts share exactly when equal says they are equal, so
  // that a search can look many texts up at once instead of comparing each
  // with each.
  virtual std::string canonicalKey(std::string_view text) const = 0;
};

// ASCII decomposes to itself: its key is the text, with no normaliser.
inline bool isAsciiText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The key of bytes that are not well-formed UTF-8, which equal only
// themselves: a 0xFF byte never stands in well-formed UTF-8, so no key of a
// well-formed text starts with it.
inline std::string illFormedTextKey(std::string_view bytes) {
  std::string key = "\xFF";
  key.append(bytes);
  return key;
}

}  // namespace linkstamp
