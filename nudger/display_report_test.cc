#include "nudger/display_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nudger/fake_screen_test_support.h"

namespace nudger {
namespace {

using Log = std::vector<std::string>;

struct ScreenCase {
  std::string name;
  FakeScreenValues screen;
  ScreenRecord expected;
  Log queries;

  friend void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }
};

// A menu-bar strip 32 points high with a housing between x = 650 and x = 840.
constexpr Rect kLeft{0, 1085, 650, 32};
constexpr Rect kRight{840, 1085, 672, 32};

class DescribeScreenTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(DescribeScreenTest, BuildsTheRecordWithTheRightQueries) {
  const ScreenCase& c = GetParam();
  Log log;
  FakeScreen screen(c.screen, &log);
  EXPECT_EQ(describe_screen(screen), c.expected);
  EXPECT_EQ(log, c.queries);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DescribeScreenTest,
    testing::Values(
        ScreenCase{"NoHousing",
                   {0, std::nullopt, std::nullopt, std::int64_t{1}},
                   {1, 200, 0},
                   {"inset", "number"}},
        ScreenCase{"HousingBetweenTheAreas",
                   {32, kLeft, kRight, std::int64_t{1}},
                   {1, 190, 32},
                   {"inset", "left", "right", "number"}},
        ScreenCase{"LeftAreaAbsent",
                   {32, std::nullopt, kRight, std::int64_t{2}},
                   {2, 200, 32},
                   {"inset", "left", "number"}},
        ScreenCase{"RightAreaAbsent",
                   {32, kLeft, std::nullopt, std::int64_t{2}},
                   {2, 200, 32},
                   {"inset", "left", "right", "number"}},
        ScreenCase{"ZeroInsetIgnoresTheAreas",
                   {0, kLeft, kRight, std::int64_t{3}},
                   {3, 200, 0},
                   {"inset", "number"}},
        ScreenCase{"NegativeInsetIgnoresTheAreas",
                   {-4, kLeft, kRight, std::int64_t{3}},
                   {3, 200, -4},
                   {"inset", "number"}},
        ScreenCase{"OverlappingAreasGiveANegativeWidth",
                   {32, Rect{0, 0, 700, 32}, Rect{650, 0, 100, 32}, std::int64_t{4}},
                   {4, -50, 32},
                   {"inset", "left", "right", "number"}},
        ScreenCase{"FractionalEdgesKeptAsComputed",
                   {37.5, Rect{0, 0, 650.25, 37.5}, Rect{840.5, 0, 10, 37.5}, std::int64_t{5}},
                   {5, 190.25, 37.5},
                   {"inset", "left", "right", "number"}},
        // The platform's edge helpers read a rectangle of negative width from
        // its far side; the gap must use the same edges.
        ScreenCase{"NegativeWidthRectanglesUseTheirTrueEdges",
                   {32, Rect{650, 0, -650, 32}, Rect{1512, 0, -672, 32}, std::int64_t{6}},
                   {6, 190, 32},
                   {"inset", "left", "right", "number"}},
        ScreenCase{"MissingNumberIsZero",
                   {0, std::nullopt, std::nullopt, NoEntry{}},
                   {0, 200, 0},
                   {"inset", "number"}},
        ScreenCase{"NonNumericNumberIsZero",
                   {32, kLeft, kRight, NotANumber{}},
                   {0, 190, 32},
                   {"inset", "left", "right", "number"}},
        ScreenCase{"LargeNumberKept",
                   {0, std::nullopt, std::nullopt, std::int64_t{4294967297}},
                   {4294967297, 200, 0},
                   {"inset", "number"}}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

TEST(BuildReportTest, NoScreensGiveNoRecords) { EXPECT_TRUE(build_report(ScreenList{}).empty()); }

TEST(BuildReportTest, OneRecordPerScreenInListOrder) {
  Log log;
  ScreenList screens;
  screens.push_back(
      std::make_unique<FakeScreen>(FakeScreenValues{32, kLeft, kRight, std::int64_t{1}}, &log));
  screens.push_back(std::make_unique<FakeScreen>(
      FakeScreenValues{0, std::nullopt, std::nullopt, std::int64_t{2}}, &log));
  screens.push_back(std::make_unique<FakeScreen>(
      FakeScreenValues{0, std::nullopt, std::nullopt, NotANumber{}}, &log));

  const std::vector<ScreenRecord> expected{{1, 190, 32}, {2, 200, 0}, {0, 200, 0}};
  EXPECT_EQ(build_report(screens), expected);
  // Each screen is read completely before the next one is touched.
  const Log queries{"inset", "left", "right", "number", "inset", "number", "inset", "number"};
  EXPECT_EQ(log, queries);
}

struct AreaCase {
  std::string name;
  Rect rect;
  bool present;

  friend void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }
};

class AreaUnlessZeroTest : public testing::TestWithParam<AreaCase> {};

TEST_P(AreaUnlessZeroTest, OnlyTheZeroRectangleIsAbsent) {
  const AreaCase& c = GetParam();
  const auto area = area_unless_zero(c.rect);
  ASSERT_EQ(area.has_value(), c.present);
  if (area) {
    EXPECT_EQ(area->x, c.rect.x);
    EXPECT_EQ(area->y, c.rect.y);
    EXPECT_EQ(area->width, c.rect.width);
    EXPECT_EQ(area->height, c.rect.height);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AreaUnlessZeroTest,
                         testing::Values(AreaCase{"Zero", {0, 0, 0, 0}, false},
                                         AreaCase{"Ordinary", {0, 1085, 650, 32}, true},
                                         AreaCase{"EmptyButPlaced", {650, 0, 0, 0}, true},
                                         AreaCase{"SizedAtOrigin", {0, 0, 10, 0}, true}),
                         [](const testing::TestParamInfo<AreaCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace nudger
