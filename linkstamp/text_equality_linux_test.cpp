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

// A search skips note lines more than four times as long as every
// marker's key, on the grounds that no key is shorter than a quarter of its
// text. The characters whose decomposition shrinks them most, each alone and
// repeated: KELVIN SIGN to K, OHM SIGN to omega, ANGSTROM SIGN, a CJK
// compatibility ideograph of four bytes, GREEK QUESTION MARK to ';'.
TEST(IcuTextEqualityKeys, NoKeyIsShorterThanAQuarterOfItsText) {
  const std::string shrinking[] = {"\xE2\x84\xAA", "\xE2\x84\xA6", "\xE2\x84\xAB", "\xF0\xAF\xA0\x80",
                                   "\xCD\xBE",     "\xEF\xA4\x80", "\xFF\xFE"};
  const IcuTextEquality text;
  for (const std::string& c : shrinking) {
    for (int times : {1, 2, 7}) {
      std::string t;
      for (int i = 0; i < times; ++i) t += c;
      const std::string key = text.canonicalKey(t);
      EXPECT_GE(key.size() * 4, t.size()) << ::testing::PrintToString(t);
    }
  }
  // KELVIN SIGN keys as "K": a third of its bytes, within the bound.
  EXPECT_EQ(text.canonicalKey("\xE2\x84\xAA"), "K");
}

}  // namespace
}  // namespace linkstamp
