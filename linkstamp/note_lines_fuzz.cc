// The note-line matcher against a plain reference: decode the notes one code
// point at a time, cut them at every line-break character, and compare each
// piece with the marker (bytes when both are ASCII, the platform's canonical
// equality otherwise).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "note_lines.h"
#include "text_equality_linux.h"

namespace {

bool isAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The code point starting at `at` and its length in bytes; an ill-formed
// byte counts as a one-byte non-break, so decoding picks up at the next one.
std::pair<char32_t, std::size_t> decodeAt(std::string_view s, std::size_t at) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > s.size()) return {0xFFFD, 1};
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b(at + i) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, length};
}

bool isBreak(char32_t cp) { return (cp >= 0x0A && cp <= 0x0D) || cp == 0x85 || cp == 0x2028 || cp == 0x2029; }

std::vector<std::string_view> lines(std::string_view notes) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = 0; at < notes.size();) {
    auto [cp, length] = decodeAt(notes, at);
    if (isBreak(cp)) {
      pieces.push_back(notes.substr(start, at - start));
      start = at + length;
    }
    at += length;
  }
  pieces.push_back(notes.substr(start));
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const linkstamp::IcuTextEquality equality;
  FuzzedDataProvider provider(data, size);
  const std::string marker = provider.ConsumeRandomLengthString(64);
  const std::string notes = provider.ConsumeRemainingBytesAsString();

  bool expected = false;
  for (std::string_view line : lines(notes)) {
    const bool equal = isAscii(line) && isAscii(marker) ? line == marker : equality.equal(line, marker);
    if (equal) {
      expected = true;
      break;
    }
  }
  const bool found = linkstamp::notesHaveLine(notes, marker, equality);
  if (found != expected) {
    std::fprintf(stderr, "note_lines_fuzz: matcher says %d, reference says %d\n", found, expected);
    std::abort();
  }
  return 0;
}
