#pragma once
#include <string_view>

#include "text_equality.h"

namespace linkstamp {

// Whether one line of the notes equals the marker. Lines end at every single
// line-break character (U+000A to U+000D, U+0085, U+2028, U+2029), so CR LF
// leaves an empty line between them; lines are not trimmed.
bool notesHaveLine(std::string_view notes, std::string_view marker, const TextEquality& text);

}  // namespace linkstamp
