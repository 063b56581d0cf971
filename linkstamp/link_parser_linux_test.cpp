#include "link_parser_linux.h"

#include <gtest/gtest.h>

#include "link_cases_test_support.h"

namespace linkstamp {
namespace {

TEST(LinuxLinkParser, KeepsTheTextAndReportsTheScheme) {
  struct Case {
    std::string text;
    std::optional<std::string> scheme;
  } cases[] = {
      {"https://e.com/a?b=c#d", "https"}, {"HTTP://E.COM/", "HTTP"}, {"mailto:a@e.com", "mailto"},
      {"e.com/path", std::nullopt},       {"", std::nullopt},        {"https://e.com/%7Euser", "https"},
  };
  LinuxLinkParser parser;
  for (const auto& c : cases) {
    auto link = parser.parse(c.text);
    ASSERT_TRUE(link) << c.text;
    EXPECT_EQ(link->scheme(), c.scheme) << c.text;
    EXPECT_EQ(link->absoluteString(), c.text);
  }
}

TEST(LinuxLinkParser, RejectsWhatIsNoReference) {
  LinuxLinkParser parser;
  for (const std::string& text :
       std::vector<std::string>{"https://e.com/a b", "https://[::1", "ht tp://e.com",
                                std::string("https://e.com/\0x", 16), std::string("https://e.com/\x7f")}) {
    EXPECT_EQ(parser.parse(text), nullptr) << text;
  }
}

class LinuxLinkParserTable : public ::testing::TestWithParam<testing::LinkCase> {};

TEST_P(LinuxLinkParserTable, AcceptsExactlyWhatTheGrammarAllows) {
  testing::ExpectParsedAsTheTableSays(LinuxLinkParser(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Links, LinuxLinkParserTable, ::testing::ValuesIn(testing::kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linkstamp
