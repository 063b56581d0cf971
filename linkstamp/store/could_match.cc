#include "could_match.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "content_lines.h"

namespace linkstamp {
namespace {

bool isAscii(std::string_view text) {
  // Eight bytes at a time: this runs over every byte of every file searched.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

// A text that, wherever it stands in a value read from the file, also
// stands in the file's unfolded bytes: printable ASCII that no TEXT escape
// produces. Anything else (a backslash, ';', ',', a line break, a control
// or non-ASCII character, which canonical equivalence may match in another
// form) could be hidden in the raw bytes.
bool isPlain(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= 0x20 && c <= 0x7E && c != '\\' && c != ';' && c != ','; });
}

bool contains(std::string_view haystack, std::string_view needle) {
  return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace

bool couldMatch(std::string_view itemIdentifier, std::string_view bytes, const SearchHint& hint) {
  const bool byId = !hint.rawId.empty();
  const bool byMarker = !hint.marker.empty();
  if (!byId && !byMarker) return false;
  if (!isPlain(hint.rawId) || !isPlain(hint.marker)) return true;
  // The identifier is the file's name: plain ASCII on both sides compares by bytes.
  if (byId && (itemIdentifier == hint.rawId || !isAscii(itemIdentifier))) return true;
  // A non-ASCII character may be canonically equivalent to an ASCII one
  // (KELVIN SIGN to "K", say).
  if (!isAscii(bytes)) return true;
  std::string unfolded;
  std::string_view text = bytes;
  if (ical::hasFold(bytes)) {
    unfolded = ical::unfold(bytes);
    text = unfolded;
  }
  return (byId && contains(text, hint.rawId)) || (byMarker && contains(text, hint.marker));
}

}  // namespace linkstamp
