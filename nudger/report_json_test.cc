/*
 * Checks report_line mainly from the reader's side: the text it returns is parsed with the JSON
 * library and compared with the records that went in. The layout is checked on the raw text,
 * because parsing would hide stray whitespace. Two parameterised suites run tables of doubles
 * through it: finite values must survive the trip, and a non-finite one must leave no report at
 * all.
 */
#include "nudger/report_json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace nudger {
namespace {

using nlohmann::json;

// The report starts as an explicit array; a default json value would print null here instead.
TEST(ReportLineTest, NoRecordsIsAnEmptyArray) { EXPECT_EQ(report_line({}), "[]\n"); }

TEST(ReportLineTest, IsOneCompactLineWithExactlyTheThreeMembers) {
  const std::vector<ScreenRecord> records{{1, 190, 32}, {2, 200, 0}};
  const auto line = report_line(records);
  ASSERT_TRUE(line.has_value());

  ASSERT_FALSE(line->empty());
  EXPECT_EQ(line->back(), '\n');
  // The first line feed is also the last character, so there is exactly one.
  EXPECT_EQ(line->find('\n'), line->size() - 1);
  EXPECT_EQ(line->find(' '), std::string::npos);

  const json report = json::parse(*line);
  ASSERT_TRUE(report.is_array());
  ASSERT_EQ(report.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const json& record = report[i];
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record.size(), 3u);
    // The type is checked first because get<std::int64_t>() would also convert a floating-point
    // number.
    ASSERT_TRUE(record["id"].is_number_integer());
    EXPECT_EQ(record["id"].get<std::int64_t>(), records[i].id);
    EXPECT_EQ(record["notchWidth"].get<double>(), records[i].notch_width);
    EXPECT_EQ(record["notchHeight"].get<double>(), records[i].notch_height);
  }
}

TEST(ReportLineTest, IdsKeepTheirFullRange) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // 2^63 - 1 has no exact double, so an id that passed through one would come back changed.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const std::vector<ScreenRecord> records{{kMin, 200, 0}, {kMax, 200, 0}};
  const json report = json::parse(report_line(records).value());
  EXPECT_EQ(report[0]["id"].get<std::int64_t>(), kMin);
  EXPECT_EQ(report[1]["id"].get<std::int64_t>(), kMax);
}

class RoundTripTest : public testing::TestWithParam<double> {};

// The reader must get back the very same double, bit for bit (so -0 stays
// negative and no digit is lost to rounding).
TEST_P(RoundTripTest, ReaderGetsTheSameDouble) {
  const double value = GetParam();
  const std::vector<ScreenRecord> records{{7, value, value}};
  const json report = json::parse(report_line(records).value());
  // Both members hold the same value, so each is tested against the whole table.
  for (const char* member : {"notchWidth", "notchHeight"}) {
    ASSERT_TRUE(report[0][member].is_number()) << member;
    const double read = report[0][member].get<double>();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(value))
        << member << " read back as " << read;
  }
}

// 0.1 and 1.0 / 3 have no exact binary form; the last three entries are the smallest positive
// double and the two ends of the finite range.
INSTANTIATE_TEST_SUITE_P(Table, RoundTripTest,
                         testing::Values(190.0, -50.0, 0.0, -0.0, 37.5, 0.1, 1.0 / 3,
                                         650.123456789012345, 1e21, 1e-7,
                                         std::numeric_limits<double>::denorm_min(),
                                         std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::lowest()));

struct NonFiniteCase {
  std::string name;
  ScreenRecord record;

  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const NonFiniteCase& c, std::ostream* os) { *os << c.name; }
};

class NonFiniteTest : public testing::TestWithParam<NonFiniteCase> {};

TEST_P(NonFiniteTest, RefusesTheWholeReport) {
  // The valid record comes first, so it has already been added when the bad one is met and must
  // still be discarded.
  const std::vector<ScreenRecord> records{{1, 190, 32}, GetParam().record};
  EXPECT_EQ(report_line(records), std::nullopt);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Table, NonFiniteTest,
                         testing::Values(NonFiniteCase{"NaNWidth", {2, kNaN, 32}},
                                         NonFiniteCase{"InfiniteWidth", {2, kInf, 32}},
                                         NonFiniteCase{"NegativeInfiniteWidth", {2, -kInf, 32}},
                                         NonFiniteCase{"NaNHeight", {2, 200, kNaN}},
                                         NonFiniteCase{"InfiniteHeight", {2, 200, kInf}}),
                         [](const testing::TestParamInfo<NonFiniteCase>& info) {
                           // The names become part of the test names, so they must be unique and
                           // use only letters, digits and underscores.
                           return info.param.name;
                         });

}  // namespace
}  // namespace nudger
