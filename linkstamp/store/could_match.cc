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

// The texts that a plain file must hold for some hint to match it.
std::vector<std::string> needlesOf(const std::vector<SearchHint>& hints) {
  std::vector<std::string> needles;
  for (const SearchHint& hint : hints) {
    needles.push_back(hint.rawId);
    needles.push_back(hint.marker);
  }
  return needles;
}

}  // namespace

SearchTexts::SearchTexts(const std::vector<SearchHint>& hints) : needles_(needlesOf(hints)) {
  for (const SearchHint& hint : hints) {
    // A hint with neither text looks for nothing and adds nothing.
    if (hint.rawId.empty() && hint.marker.empty()) continue;
    looksForAnything_ = true;
    if (!isPlain(hint.rawId) || !isPlain(hint.marker)) unsure_ = true;
    if (!hint.rawId.empty()) identifiers_.insert(hint.rawId);
  }
}

bool SearchTexts::couldMatch(std::string_view itemIdentifier, std::string_view bytes) const {
  if (!looksForAnything_) return false;
  if (unsure_) return true;
  // The identifier is the file's name: plain ASCII on both sides compares by bytes.
  if (!identifiers_.empty() && (!isAscii(itemIdentifier) || identifiers_.count(std::string(itemIdentifier)) != 0)) {
    return true;
  }
  // A non-ASCII character may be canonically equivalent to an ASCII one
  // (KELVIN SIGN to "K", say).
  if (!isAscii(bytes)) return true;
  if (!ical::hasFold(bytes)) return needles_.foundIn(bytes);
  return needles_.foundIn(ical::unfold(bytes));
}

bool couldMatch(std::string_view itemIdentifier, std::string_view bytes, const SearchHint& hint) {
  return SearchTexts({hint}).couldMatch(itemIdentifier, bytes);
}

}  // namespace linkstamp
