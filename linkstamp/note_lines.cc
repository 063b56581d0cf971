#include "note_lines.h"

#include <cstddef>

namespace linkstamp {
namespace {

// Length in bytes of the UTF-8 line break that starts at `at`, or 0.
std::size_t lineBreakAt(std::string_view s, std::size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  if (c >= 0x0A && c <= 0x0D) return 1;
  if (c == 0xC2 && s.substr(at, 2) == "\xC2\x85") return 2;
  if (c == 0xE2 && (s.substr(at, 3) == "\xE2\x80\xA8" || s.substr(at, 3) == "\xE2\x80\xA9")) return 3;
  return 0;
}

}  // namespace

bool anyNoteLine(std::string_view notes, const std::function<bool(std::string_view line)>& test) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < notes.size();) {
    if (std::size_t width = lineBreakAt(notes, at)) {
      if (test(notes.substr(start, at - start))) return true;
      at += width;
      start = at;
    } else {
      ++at;
    }
  }
  return test(notes.substr(start));
}

bool notesHaveLine(std::string_view notes, std::string_view marker, const TextEquality& text) {
  return anyNoteLine(notes, [&](std::string_view line) { return text.equal(line, marker); });
}

}  // namespace linkstamp
