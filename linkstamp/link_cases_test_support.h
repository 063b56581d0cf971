#pragma once
// One table of links for every platform's parser test, so that each platform
// is held to the same rule: a link is accepted exactly when it is a URI
// reference under RFC 3986's grammar, and an accepted link keeps its text.
// The expectations are read off the RFC's grammar, not off any parser: a
// parser that repairs a link (percent-encoding what the grammar forbids)
// would store text that no later request ever equals again.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "link.h"

namespace linkstamp::testing {

using namespace std::string_view_literals;

struct LinkCase {
  const char* name;
  std::string_view text;
  bool valid;               // a URI reference under RFC 3986
  std::string_view scheme;  // as written; empty when the reference has none
};

inline void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

inline constexpr LinkCase kLinkCases[] = {
    // Web links, letter case of the scheme kept.
    {"HttpsWithQueryAndFragment", "https://e.com/a?b=c#d", true, "https"},
    {"UpperCaseScheme", "HTTP://E.COM/", true, "HTTP"},
    {"MixedCaseScheme", "HtTpS://e.com", true, "HtTpS"},
    {"PercentEncoded", "https://e.com/%7Euser/a%20b", true, "https"},
    {"EveryDelimiterWhereAllowed", "http://u:p@e.com:8080/!$&'()*+,;=:@~-._?/?#/?", true, "http"},
    {"IpV6Host", "https://[::1]:8080/", true, "https"},
    {"IpV6HostWithIpV4Tail", "https://[::ffff:192.0.2.1]/", true, "https"},
    {"IpvFutureHost", "https://[v1.fe80::a+en1]/", true, "https"},
    {"EmptyQueryAndFragment", "https://e.com/?#", true, "https"},
    {"SchemeAlone", "https:", true, "https"},
    // References the grammar accepts that are no web links.
    {"Ftp", "ftp://e.com/f", true, "ftp"},
    {"Mailto", "mailto:a@e.com", true, "mailto"},
    {"HostAndPathWithoutScheme", "e.com/path", true, ""},
    {"NetworkPathWithoutScheme", "//e.com/path", true, ""},
    {"Empty", "", true, ""},
    // Characters the grammar allows nowhere.
    {"SpaceInPath", "https://e.com/a b", false, ""},
    {"SpaceInScheme", "ht tp://e.com", false, ""},
    {"LeadingSpace", " https://e.com", false, ""},
    {"TrailingSpace", "https://e.com ", false, ""},
    {"Tab", "https://e.com/a\tb", false, ""},
    {"LineFeed", "https://e.com/a\nb", false, ""},
    {"CarriageReturn", "https://e.com/a\rb", false, ""},
    {"Nul", "https://e.com/\0x"sv, false, ""},
    {"Delete", "https://e.com/\x7f", false, ""},
    {"NonAsciiInPath", "https://e.com/caf\xC3\xA9", false, ""},
    {"NonAsciiInHost", "https://caf\xC3\xA9.com/", false, ""},
    {"NotUtf8", "https://e.com/\xFF", false, ""},
    {"EncodedSurrogate", "https://e.com/\xED\xA0\x80", false, ""},
    // A byte order mark is a character the grammar allows nowhere, at the
    // start as much as anywhere: no decoder may drop it.
    {"LeadingByteOrderMark", "\xEF\xBB\xBFhttps://e.com/", false, ""},
    {"ByteOrderMarkAlone", "\xEF\xBB\xBF", false, ""},
    {"ByteOrderMarkInPath", "https://e.com/\xEF\xBB\xBF", false, ""},
    {"VerticalBar", "https://e.com/a|b", false, ""},
    {"DoubleQuote", "https://e.com/\"a\"", false, ""},
    {"AngleBrackets", "https://e.com/<a>", false, ""},
    {"Braces", "https://e.com/{a}", false, ""},
    {"Backslash", "https://e.com/a\\b", false, ""},
    {"BackslashesForSlashes", "https:\\\\e.com", false, ""},
    {"Caret", "https://e.com/a^b", false, ""},
    {"Backtick", "https://e.com/a`b", false, ""},
    // A percent sign starts exactly two hex digits.
    {"PercentAlone", "https://e.com/%", false, ""},
    {"PercentOneDigit", "https://e.com/%4", false, ""},
    {"PercentNotHex", "https://e.com/%zz", false, ""},
    {"PercentHalfHex", "https://e.com/%4g", false, ""},
    // Square brackets belong around an IP literal host and nowhere else.
    {"BracketsInPath", "https://e.com/a[b]", false, ""},
    {"BracketsInQuery", "https://e.com/?a[]=1", false, ""},
    {"BracketsInFragment", "https://e.com/#a[b]", false, ""},
    {"UnclosedIpLiteral", "https://[::1", false, ""},
    {"TwoElisionsInIpV6", "https://[::1::2]/", false, ""},
    {"NineGroupsInIpV6", "https://[1:2:3:4:5:6:7:8:9]/", false, ""},
    {"EmptyIpLiteral", "https://[]/", false, ""},
    {"RegNameInBrackets", "https://[e.com]/", false, ""},
    {"IpV6WithZone", "https://[fe80::1%25en0]/", false, ""},
    {"TextAfterIpLiteral", "https://[::1]x/", false, ""},
    // Structure.
    {"TwoFragmentMarks", "https://e.com/#a#b", false, ""},
    {"PortNotDigits", "https://e.com:80a/", false, ""},
    {"TwoPorts", "https://e.com:80:81/", false, ""},
    {"TwoAtSigns", "https://a@b@e.com/", false, ""},
    {"SchemeStartsWithDigit", "1http://e.com", false, ""},
    {"ColonInFirstSegmentWithoutScheme", "-a:b", false, ""},
};

// What every parser must answer for a row of the table.
inline void ExpectParsedAsTheTableSays(const LinkParser& parser, const LinkCase& c) {
  std::shared_ptr<const Link> link = parser.parse(std::string(c.text));
  ASSERT_EQ(link != nullptr, c.valid);
  if (!link) return;
  const std::optional<std::string> scheme = c.scheme.empty() ? std::nullopt : std::optional<std::string>(c.scheme);
  EXPECT_EQ(link->scheme(), scheme);
  // The text the reminder would carry is the request's, so a later request
  // with the same link (or with it as the previous link) still equals it.
  EXPECT_EQ(link->absoluteString(), c.text);
}

}  // namespace linkstamp::testing
