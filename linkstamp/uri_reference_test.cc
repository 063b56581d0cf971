// The grammar check against the shared table of links, which every
// platform's parser meets too, and against the parts of the grammar that the
// table leaves to the parsers.
#include "uri_reference.h"

#include <gtest/gtest.h>

#include <string_view>

#include "link_cases_test_support.h"

namespace linkstamp {
namespace {

using namespace std::string_view_literals;

class UriReferenceTable : public ::testing::TestWithParam<testing::LinkCase> {};

TEST_P(UriReferenceTable, AcceptsExactlyWhatTheTableSays) {
  EXPECT_EQ(isUriReference(GetParam().text), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Links, UriReferenceTable, ::testing::ValuesIn(testing::kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct GrammarCase {
  const char* name;
  std::string_view text;
  bool valid;
};

void PrintTo(const GrammarCase& c, std::ostream* os) { *os << c.name; }

constexpr GrammarCase kGrammarCases[] = {
    {"EmptyHost", "http:///a", true},
    {"EmptyPort", "http://e.com:/", true},
    {"PortAlone", "http://:80/", true},
    {"EncodedHost", "http://%41/", true},
    {"UserInfoWithColons", "http://a:b:c@e.com/", true},
    {"ColonInLaterSegment", "a/b:c", true},
    {"ColonAfterDotSegment", "./a:b", true},
    {"ColonInFirstSegment", "-a:b", false},
    {"SchemeWithEveryAllowedCharacter", "a+b-c.d9:x", true},
    {"EmptyScheme", ":x", false},
    {"QueryWithSlashesAndQuestionMarks", "?a/b?c", true},
    {"FragmentAlone", "#f", true},
    {"ColonInRegName", "http://a:b:80/", false},
    {"AtInHost", "http://e@.com@x/", false},
    {"TextAfterIpLiteral", "http://[::1]x/", false},
    {"PortAfterIpLiteral", "http://[::1]:/", true},
    {"IpLiteralAfterUserInfo", "http://u@[::1]:8/", true},
    {"IpLiteralAfterAtWithTwoElisions", "http://u@[1::2::3]/", false},
    {"BracketInUserInfo", "http://[u]@e.com/", false},
    {"PercentAtTheEnd", "a%4", false},
    {"PercentInQuery", "/?%zz", false},
    {"PercentInFragment", "/#%", false},
    {"PercentInUserInfo", "http://%g0@e.com/", false},
    {"PercentInScheme", "h%74tp://e.com", false},
    {"NulInHost", "http://e\0.com/"sv, false},
    {"HighByteInQuery", "/?\x80", false},
};

class UriReferenceGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(UriReferenceGrammar, FollowsTheGrammar) { EXPECT_EQ(isUriReference(GetParam().text), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(Grammar, UriReferenceGrammar, ::testing::ValuesIn(kGrammarCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linkstamp
