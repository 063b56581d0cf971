// The shared table of links against NSURL on the running macOS: every
// version must refuse what RFC 3986 forbids, as the Linux parser does, and
// keep the text of what it accepts. Beside it, the conversion of texts
// between the core and Foundation, which keeps every character.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "link_cases_test_support.h"
#include "link_mac.h"
#include "note_lines.h"
#include "platform_mac.h"

namespace linkstamp {
namespace {

using namespace std::string_view_literals;

class MacLinkParserTable : public ::testing::TestWithParam<testing::LinkCase> {};

TEST_P(MacLinkParserTable, AcceptsExactlyWhatTheGrammarAllows) {
  @autoreleasepool {
    testing::ExpectParsedAsTheTableSays(MacLinkParser(), GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(Links, MacLinkParserTable, ::testing::ValuesIn(testing::kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

NSString* fromUnits(std::vector<unichar> units) {
  return [[NSString alloc] initWithCharacters:units.data() length:units.size()];
}

// An unpaired surrogate is the one unit UTF-8 cannot carry: it alone turns
// into U+FFFD, and the note's other lines still read as written.
TEST(MacTextConversion, OnlyAnUnpairedSurrogateIsReplaced) {
  @autoreleasepool {
    EXPECT_EQ(toUtf8(fromUnits({'m', 'k', '\n', 0xD800})), "mk\n\xEF\xBF\xBD");
    EXPECT_EQ(toUtf8(fromUnits({0xDE00, 'z', 0xD83D, 0xDE00})), "\xEF\xBF\xBDz\xF0\x9F\x98\x80");
    EXPECT_EQ(toUtf8(fromUnits({0xFEFF, 'm', 0, 'k'})), std::string_view("\xEF\xBB\xBFm\0k", 6));
    EXPECT_EQ(toUtf8(fromUnits({})), "");
    EXPECT_EQ(toUtf8(nil), "");
  }
}

TEST(MacTextConversion, MarkerLineBesideAnUnpairedSurrogateMatches) {
  @autoreleasepool {
    const std::string notes = toUtf8(fromUnits({'x', 0xDC00, '\n', 'm', 'k'}));
    EXPECT_TRUE(notesHaveLine(notes, "mk", MacTextEquality())) << notes;
  }
}

// Foundation's own UTF-8 decoding drops a leading byte order mark.
TEST(MacTextConversion, KeepsALeadingByteOrderMark) {
  @autoreleasepool {
    NSString* text = toNSString("\xEF\xBB\xBFmark");
    ASSERT_NE(text, nil);
    ASSERT_EQ(text.length, 5u);
    EXPECT_EQ([text characterAtIndex:0], 0xFEFF);
    EXPECT_FALSE([text isEqualToString:@"mark"]);
  }
}

TEST(MacTextConversion, RoundTripKeepsEveryByte) {
  for (std::string_view bytes : {"\xEF\xBB\xBF"sv, "\xEF\xBB\xBFhttps://e.com/"sv, "a\0b"sv, "\xF0\x9F\x98\x80"sv,
                                 "caf\xC3\xA9 e\xCC\x81"sv, ""sv}) {
    @autoreleasepool {
      NSString* text = toNSString(bytes);
      ASSERT_NE(text, nil) << ::testing::PrintToString(std::string(bytes));
      EXPECT_EQ(toUtf8(text), bytes);
    }
  }
}

TEST(MacTextConversion, IllFormedUtf8IsNoString) {
  for (std::string_view bytes : {"\xFF"sv, "\xC0\x80"sv, "\xED\xA0\x80"sv, "\xE2\x82"sv}) {
    @autoreleasepool {
      EXPECT_EQ(toNSString(bytes), nil) << ::testing::PrintToString(std::string(bytes));
    }
  }
}

}  // namespace
}  // namespace linkstamp
