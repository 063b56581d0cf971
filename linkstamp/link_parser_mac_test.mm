// The shared table of links against NSURL on the running macOS: every
// version must refuse what RFC 3986 forbids, as the Linux parser does, and
// keep the text of what it accepts.
#include <gtest/gtest.h>

#include "link_cases_test_support.h"
#include "platform_mac.h"

namespace linkstamp {
namespace {

class MacLinkParserTable : public ::testing::TestWithParam<testing::LinkCase> {};

TEST_P(MacLinkParserTable, AcceptsExactlyWhatTheGrammarAllows) {
  @autoreleasepool {
    testing::ExpectParsedAsTheTableSays(MacLinkParser(), GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(Links, MacLinkParserTable, ::testing::ValuesIn(testing::kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linkstamp
