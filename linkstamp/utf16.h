#pragma once
// Texts cross between the core, which keeps UTF-8, and Foundation, which
// keeps UTF-16 code units. Both directions keep every character as it is: a
// leading byte order mark, a NUL, any code point. Portable, so that the
// conversion is tested where the Mac side cannot run.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace linkstamp {

// UTF-16 code units to UTF-8. A surrogate without its partner (a string may
// hold one) becomes U+FFFD; every other unit keeps its character.
std::string utf8FromUtf16(std::span<const std::uint16_t> units);

// UTF-8 to UTF-16 code units; none when the bytes are not well-formed UTF-8
// (overlong forms, encoded surrogates, code points past U+10FFFF, stray or
// missing continuation bytes).
std::optional<std::vector<std::uint16_t>> utf16FromUtf8(std::string_view bytes);

}  // namespace linkstamp
