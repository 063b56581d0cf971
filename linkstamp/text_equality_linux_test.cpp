/*
 * Runs the ICU comparison through a shared table of cases, once for equality and once for keys, so
 * both answers are held to the same expectations.
 */
#include "text_equality_linux.h"

#include <gtest/gtest.h>

#include "text_equality_cases_test_support.h"

namespace linkstamp {
namespace {

class IcuTextEqualityTable : public ::testing::TestWithParam<testing::TextEqualityCase> {};

TEST_P(IcuTextEqualityTable, CanonicalEquivalenceOnly) {
  testing::ExpectComparedAsTheTableSays(IcuTextEquality(), GetParam());
}

TEST_P(IcuTextEqualityTable, KeysAgreeWithEquality) {
  testing::ExpectKeyedAsTheTableSays(IcuTextEquality(), GetParam());
}

// Each case's name becomes part of a test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, IcuTextEqualityTable, ::testing::ValuesIn(testing::kTextEqualityCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linkstamp
