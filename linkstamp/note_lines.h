#pragma once
#include <functional>
#include <string_view>

#include "text_equality.h"

namespace linkstamp {

// Whether test holds for some line of the notes, taken in order; the lines
// after the first that passes are not looked at. Lines end at every single
// line-break character (U+000A to U+000D, U+0085, U+2028, U+2029), so CR LF
// leaves an empty line between them; lines are not trimmed, and notes
// without a line break are one line.
bool anyNoteLine(std::string_view notes, const std::function<bool(std::string_view line)>& test);

// Whether one line of the notes equals the marker.
bool notesHaveLine(std::string_view notes, std::string_view marker, const TextEquality& text);

}  // namespace linkstamp
