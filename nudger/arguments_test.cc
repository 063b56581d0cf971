/*
 * Runs the argument scan over a table of command lines and expected answers, covering where the
 * flag may stand and the near spellings that must not count.
 */
#include "nudger/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nudger {
namespace {

struct ArgumentCase {
  std::string name;
  std::vector<const char*> arguments;
  bool report;

  // GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
  // instead of the raw bytes of the struct.
  friend void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }
};

class ArgumentTest : public testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentTest, ChoosesTheMode) {
  const ArgumentCase& c = GetParam();
  EXPECT_EQ(wants_display_report(c.arguments), c.report);
}

// The lists leave out the program name, as the function expects. Each case's name also ends the
// test's name, so a new one must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentTest,
    testing::Values(ArgumentCase{"NoArguments", {}, false},
                    ArgumentCase{"Alone", {"--displays"}, true},
                    ArgumentCase{"SecondArgument", {"--verbose", "--displays"}, true},
                    ArgumentCase{"LaterAmongOthers", {"a", "b", "--displays", "c"}, true},
                    ArgumentCase{"Repeated", {"--displays", "--displays"}, true},
                    ArgumentCase{"WithValue", {"--displays=x"}, false},
                    ArgumentCase{"OtherCase", {"--Displays"}, false},
                    ArgumentCase{"SingleHyphen", {"-displays"}, false},
                    ArgumentCase{"TrailingSpace", {"--displays "}, false},
                    ArgumentCase{"OnlyOtherArguments", {"selection", "--display"}, false}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

}  // namespace
}  // namespace nudger
