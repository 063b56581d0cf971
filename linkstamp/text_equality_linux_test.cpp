#include "text_equality_linux.h"

#include <gtest/gtest.h>

namespace linkstamp {
namespace {

TEST(IcuTextEquality, CanonicalEquivalenceOnly) {
  struct Case {
    const char* name;
    std::string a, b;
    bool equal;
  } cases[] = {
      {"Same", "abc", "abc", true},
      {"DifferentAscii", "abc", "abd", false},
      {"CaseMatters", "abc", "ABC", false},
      {"ComposedAndDecomposed", "caf\xC3\xA9", "cafe\xCC\x81", true},
      {"KelvinSignIsK", "\xE2\x84\xAA", "K", true},
      {"CompatibilityIsNotCanonical", "\xEF\xAC\x81", "fi", false},
      {"MarkOrder", "a\xCC\x81\xCC\xA3", "a\xCC\xA3\xCC\x81", true},
      {"TrailingSpace", "caf\xC3\xA9 ", "cafe\xCC\x81", false},
      {"Empty", "", "", true},
      {"BrokenBytesStayDifferent", "\xFF", "\xFE", false},
      {"BrokenAgainstReplacementChar", "\xFF", "\xEF\xBF\xBD", false},
  };
  IcuTextEquality text;
  for (const auto& c : cases) {
    EXPECT_EQ(text.equal(c.a, c.b), c.equal) << c.name;
    EXPECT_EQ(text.equal(c.b, c.a), c.equal) << c.name;
  }
}

}  // namespace
}  // namespace linkstamp
