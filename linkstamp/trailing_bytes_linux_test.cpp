// The built program takes nothing after a request's JSON value but
// whitespace: a NUL, which the JSON parser would take for the end of its
// input, hides nothing after it, in a stamp or in any line of a batch.
#include <gtest/gtest.h>

#include "program_test_support_linux.h"

namespace linkstamp::testing {
namespace {

const std::string kItem =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\nBEGIN:VTODO\r\nUID:u\r\nSUMMARY:s\r\nEND:VTODO\r\n"
    "END:VCALENDAR\r\n";
const std::string kA = R"({"id":"a","marker":"","url":"https://e.com/a"})";
const std::string kB = R"({"id":"b","marker":"","url":"https://e.com/b"})";
const std::string kC = R"({"id":"c","marker":"","url":"https://e.com/c"})";
const std::string kNul(1, '\0');
const std::string kBom = "\xEF\xBB\xBF";

std::string nulBetween(std::string before, const std::string& after) {
  before += kNul;
  before += after;
  return before;
}

class TrailingBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b", "c"})
      writeFile(dir.path() / "reminders" / "L" / (std::string(name) + ".ics"), kItem);
  }
  ChildResult run(const std::string& input, std::vector<std::string> arguments = {}) {
    return runChild(LINKSTAMP_PROGRAM, input, {"XDG_DATA_HOME=" + dir.path().string()}, std::move(arguments));
  }
  bool stamped(const char* name) {
    return readFile(dir.path() / "reminders" / "L" / (std::string(name) + ".ics")).find("URL:") != std::string::npos;
  }
  TempDir dir;
};

TEST_F(TrailingBytes, AStampWithANulAnywhereIsRefusedAndChangesNothing) {
  const Tree before = snapshot(dir.path());
  for (const std::string& input : {nulBetween(kA, " junk"), nulBetween(kA, ""), nulBetween("", kA), nulBetween(kA, kB),
                                   nulBetween(R"({"id":"a)", R"(","marker":"","url":"https://e.com/a"})")}) {
    SCOPED_TRACE(::testing::PrintToString(input));
    ChildResult result = run(input);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "invalid_linkstamp_input");
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(TrailingBytes, ABatchLineWithANulIsRefusedWholeAndTheOthersGoOn) {
  ChildResult result = run(nulBetween(kA, kB) + "\n" + kC + "\n", {"--batch"});
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, R"({"error":"invalid_linkstamp_input"})"
                        "\n"
                        R"({"applied":true,"id":"c","nativeId":"c","url":"https:\/\/e.com\/c"})"
                        "\n");
  EXPECT_FALSE(stamped("a"));
  EXPECT_FALSE(stamped("b"));
  EXPECT_TRUE(stamped("c"));
}

// As the README says: a byte order mark may begin any line of a batch, as
// it may begin a stamp's input.
TEST_F(TrailingBytes, AByteOrderMarkMayBeginAnyBatchLine) {
  ChildResult result = run(kBom + kA + "\n" + kBom + kB + "\n", {"--batch"});
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.find("error"), std::string::npos) << result.out;
  EXPECT_TRUE(stamped("a"));
  EXPECT_TRUE(stamped("b"));
}

}  // namespace
}  // namespace linkstamp::testing
