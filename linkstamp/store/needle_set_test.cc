#include "needle_set.h"

#include <gtest/gtest.h>

#include <random>

namespace linkstamp {
namespace {

bool anyFoundIn(const std::vector<std::string>& needles, std::string_view text) {
  for (const std::string& needle : needles) {
    if (!needle.empty() && text.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

TEST(NeedleSet, FindsAnyOfThem) {
  std::vector<std::string> many;
  many.reserve(41);
  for (int i = 0; i < 40; ++i) many.push_back("marker-" + std::to_string(1000 + i));
  many.push_back("uid-7");
  const NeedleSet set(many);
  EXPECT_TRUE(set.foundIn("DESCRIPTION:x\\nmarker-1039\r\n"));
  EXPECT_TRUE(set.foundIn("marker-1000"));
  EXPECT_TRUE(set.foundIn("UID:uid-7"));
  EXPECT_FALSE(set.foundIn("marker-1040 marker-999 uid-8 arker-1000"));
  EXPECT_FALSE(set.foundIn(""));
  EXPECT_FALSE(set.foundIn("uid-"));
}

TEST(NeedleSet, EmptyNeedlesFindNothing) {
  EXPECT_TRUE(NeedleSet({}).empty());
  EXPECT_TRUE(NeedleSet({"", ""}).empty());
  EXPECT_FALSE(NeedleSet({"", ""}).foundIn("anything"));
  EXPECT_TRUE(NeedleSet({"", "b"}).foundIn("abc"));
}

// Few needles and many, short and long, over a small alphabet so that near
// misses abound: the same answer as looking for each in turn.
TEST(NeedleSet, AgreesWithLookingForEachInTurn) {
  std::mt19937 random(5);  // NOLINT(cert-msc51-cpp): a fixed seed, so every run checks the same cases
  auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  auto textOf = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += "ab\xC3-"[below(4)];
    return text;
  };
  int found = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> needles;
    for (std::size_t i = below(round % 2 ? 4 : 40) + 1; i > 0; --i) needles.push_back(textOf(below(9)));
    const NeedleSet set(needles);
    const std::string text = textOf(below(60));
    const bool expected = anyFoundIn(needles, text);
    found += expected;
    EXPECT_EQ(set.foundIn(text), expected) << "round " << round << " text " << text;
  }
  EXPECT_GT(found, 500);
  EXPECT_LT(found, 2500);
}

}  // namespace
}  // namespace linkstamp
