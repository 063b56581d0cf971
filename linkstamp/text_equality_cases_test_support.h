#pragma once
// One table of text pairs for every platform's text equality, so that a
// notes line matches a marker on the Mac exactly when it does on Linux:
// equal when canonically equivalent, every character counted (a byte order
// mark and a NUL too), ill-formed UTF-8 equal to nothing but its own bytes.
// The expectations come from the Unicode standard's decompositions, not
// from any platform.
#include <gtest/gtest.h>

#include <string_view>

#include "text_equality.h"

namespace linkstamp::testing {

using namespace std::string_view_literals;

struct TextEqualityCase {
  const char* name;
  std::string_view a, b;
  bool equal;
};

inline void PrintTo(const TextEqualityCase& c, std::ostream* os) { *os << c.name; }

inline constexpr TextEqualityCase kTextEqualityCases[] = {
    {"Same", "abc", "abc", true},
    {"DifferentAscii", "abc", "abd", false},
    {"CaseMatters", "abc", "ABC", false},
    {"ComposedAndDecomposed", "caf\xC3\xA9", "cafe\xCC\x81", true},
    {"KelvinSignIsK", "\xE2\x84\xAA", "K", true},
    {"CompatibilityIsNotCanonical", "\xEF\xAC\x81", "fi", false},
    {"MarkOrder", "a\xCC\x81\xCC\xA3", "a\xCC\xA3\xCC\x81", true},
    {"TrailingSpace", "caf\xC3\xA9 ", "cafe\xCC\x81", false},
    {"Empty", "", "", true},
    {"BrokenBytesStayDifferent", "\xFF", "\xFE", false},
    {"BrokenAgainstReplacementChar", "\xFF", "\xEF\xBF\xBD", false},
    // A byte order mark is a character like any other, at the start too.
    {"LeadingByteOrderMarkCounts", "\xEF\xBB\xBFmark", "mark", false},
    {"ByteOrderMarkAloneIsNotEmpty", "\xEF\xBB\xBF", "", false},
    {"ByteOrderMarkInsideCounts", "ma\xEF\xBB\xBFrk", "mark", false},
    {"ByteOrderMarkBeforeEquivalentTexts", "\xEF\xBB\xBFr\xC3\xA9", "\xEF\xBB\xBFre\xCC\x81", true},
    // A NUL ends nothing.
    {"NulThenEquivalentTexts", "a\0caf\xC3\xA9"sv, "a\0cafe\xCC\x81"sv, true},
    {"TextAfterNulCounts", "a\0x\xC3\xA9"sv, "a\0y\xC3\xA9"sv, false},
    {"NulIsNotTheEnd", "\xC3\xA9\0"sv, "\xC3\xA9", false},
    // Characters beyond U+FFFF, and surrogates encoded as if characters
    // (which UTF-8 forbids).
    {"DifferentEmoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", false},
    {"EncodedSurrogatesStayDifferent", "\xED\xA0\x80", "\xED\xA0\x81", false},
    {"EncodedSurrogateAgainstReplacementChar", "\xED\xA0\x80", "\xEF\xBF\xBD", false},
};

// What every platform's equality must answer for a row, either way round.
inline void ExpectComparedAsTheTableSays(const TextEquality& text, const TextEqualityCase& c) {
  EXPECT_EQ(text.equal(c.a, c.b), c.equal);
  EXPECT_EQ(text.equal(c.b, c.a), c.equal);
}

// A search looks texts up by their keys, so two keys must be the same
// exactly when the row says the texts are equal.
inline void ExpectKeyedAsTheTableSays(const TextEquality& text, const TextEqualityCase& c) {
  EXPECT_EQ(text.canonicalKey(c.a) == text.canonicalKey(c.b), c.equal);
}

}  // namespace linkstamp::testing
