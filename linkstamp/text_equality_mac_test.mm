// The shared table of text pairs against NSString on the running macOS: the
// same answers as on Linux, a byte order mark and a NUL counted.
#include <gtest/gtest.h>

#include "platform_mac.h"
#include "text_equality_cases_test_support.h"

namespace linkstamp {
namespace {

class MacTextEqualityTable : public ::testing::TestWithParam<testing::TextEqualityCase> {};

TEST_P(MacTextEqualityTable, CanonicalEquivalenceOnly) {
  @autoreleasepool {
    testing::ExpectComparedAsTheTableSays(MacTextEquality(), GetParam());
  }
}

TEST_P(MacTextEqualityTable, KeysAgreeWithEquality) {
  @autoreleasepool {
    testing::ExpectKeyedAsTheTableSays(MacTextEquality(), GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, MacTextEqualityTable, ::testing::ValuesIn(testing::kTextEqualityCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linkstamp
