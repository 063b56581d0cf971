#include "utf16.h"

#include <gtest/gtest.h>

#include <string_view>

namespace linkstamp {
namespace {

using namespace std::string_view_literals;
using Units = std::vector<std::uint16_t>;

// The expected bytes are written out from the Unicode standard's encoding
// forms, not computed.
TEST(Utf8FromUtf16, OnlyAnUnpairedSurrogateBecomesTheReplacementCharacter) {
  struct Case {
    const char* name;
    Units units;
    std::string_view utf8;
  } cases[] = {
      {"Empty", {}, ""},
      {"Ascii", {'a', 'b'}, "ab"},
      {"NulKept", {'a', 0, 'b'}, "a\0b"sv},
      {"ByteOrderMarkKept", {0xFEFF, 'm'}, "\xEF\xBB\xBFm"},
      {"TwoBytes", {0xE9}, "\xC3\xA9"},
      {"ThreeBytes", {0x20AC}, "\xE2\x82\xAC"},
      {"NoncharacterKept", {0xFFFF}, "\xEF\xBF\xBF"},
      {"ValidPair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {"LastCodePoint", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
      {"LoneHigh", {'a', 0xD83D, 'z'}, "a\xEF\xBF\xBDz"},
      {"LoneLow", {'a', 0xDE00, 'z'}, "a\xEF\xBF\xBDz"},
      {"HighAtTheEnd", {'a', 0xD83D}, "a\xEF\xBF\xBD"},
      {"ReversedPair", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"HighBeforeAPair", {0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      // A marker line beside a bad character still reads as itself.
      {"MarkerLineBesideLoneSurrogate", {'m', 'k', '\n', 0xDC00}, "mk\n\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8FromUtf16(c.units), c.utf8) << c.name;
}

TEST(Utf16FromUtf8, KeepsEveryCharacterOfWellFormedText) {
  struct Case {
    const char* name;
    std::string_view utf8;
    Units units;
  } cases[] = {
      {"Empty", "", {}},
      {"Ascii", "ab", {'a', 'b'}},
      {"LeadingByteOrderMarkKept", "\xEF\xBB\xBFmark", {0xFEFF, 'm', 'a', 'r', 'k'}},
      {"ByteOrderMarkAlone", "\xEF\xBB\xBF", {0xFEFF}},
      {"NulKept", "a\0b"sv, {'a', 0, 'b'}},
      {"TwoBytes", "caf\xC3\xA9", {'c', 'a', 'f', 0xE9}},
      {"LowestThreeBytes", "\xE0\xA0\x80", {0x0800}},
      {"LastBeforeSurrogates", "\xED\x9F\xBF", {0xD7FF}},
      {"FirstAfterSurrogates", "\xEE\x80\x80", {0xE000}},
      {"ReplacementCharacterKept", "\xEF\xBF\xBD", {0xFFFD}},
      {"LowestFourBytes", "\xF0\x90\x80\x80", {0xD800, 0xDC00}},
      {"Emoji", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"LastCodePoint", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16FromUtf8(c.utf8), c.units) << c.name;
    EXPECT_EQ(utf8FromUtf16(c.units), c.utf8) << c.name << ": back again";
  }
}

TEST(Utf16FromUtf8, RefusesIllFormedText) {
  for (std::string_view bytes : {
           "\xFF"sv,                      // never a UTF-8 byte
           "\x80"sv,                      // continuation without a lead
           "a\xBF"sv,                     // the same after a character
           "\xC0\x80"sv,                  // overlong NUL
           "\xC1\xBF"sv,                  // overlong two bytes
           "\xE0\x9F\xBF"sv,              // overlong three bytes
           "\xF0\x8F\xBF\xBF"sv,          // overlong four bytes
           "\xED\xA0\x80"sv,              // an encoded high surrogate
           "\xED\xBF\xBF"sv,              // an encoded low surrogate
           "\xED\xA0\xBD\xED\xB8\x80"sv,  // an encoded pair
           "\xF4\x90\x80\x80"sv,          // past U+10FFFF
           "\xF5\x80\x80\x80"sv,          // lead byte past U+10FFFF
           "\xF8\x88\x80\x80\x80"sv,      // five bytes
           "\xC3"sv,                      // cut short
           "\xE2\x82"sv,                  // cut short
           "\xF0\x9F\x98"sv,              // cut short
           "\xC3("sv,                     // a character where a continuation belongs
           "\xE2\x82("sv,                 // the same at the third byte
           "ok\xEF\xBB"sv,                // a cut byte order mark at the end
       }) {
    EXPECT_EQ(utf16FromUtf8(bytes), std::nullopt) << ::testing::PrintToString(std::string(bytes));
  }
}

}  // namespace
}  // namespace linkstamp
