#include "link_parser_linux.h"

#include <gtest/gtest.h>

namespace linkstamp {
namespace {

TEST(LinuxLinkParser, KeepsTheTextAndReportsTheScheme) {
  struct Case {
    std::string text;
    std::optional<std::string> scheme;
  } cases[] = {
      {"https://e.com/a?b=c#d", "https"},
      {"HTTP://E.COM/", "HTTP"},
      {"mailto:a@e.com", "mailto"},
      {"e.com/path", std::nullopt},
      {"", std::nullopt},
      {"https://e.com/%7Euser", "https"},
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
  for (const std::string& text : std::vector<std::string>{"https://e.com/a b", "https://[::1", "ht tp://e.com", std::string("https://e.com/\0x", 16),
                           std::string("https://e.com/\x7f")}) {
    EXPECT_EQ(parser.parse(text), nullptr) << text;
  }
}

}  // namespace
}  // namespace linkstamp
