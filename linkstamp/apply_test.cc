#include "apply.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace linkstamp {
namespace {

using testing::FakeTextEquality;
using testing::FakeWorld;

struct Rule {
  const char* name;
  std::optional<std::string> existing;
  std::string url;
  std::optional<std::string> previousUrl;
  bool applied;
};

class ApplyRule : public ::testing::TestWithParam<Rule> {};

TEST_P(ApplyRule, Decides) {
  const Rule& rule = GetParam();
  Input input;
  input.url = rule.url;
  input.previousUrl = rule.previousUrl;
  FakeTextEquality text;
  EXPECT_EQ(decideApplied(rule.existing, input, text), rule.applied);
}

const std::string kUrl = "https://e.com/a";
const std::string kOld = "https://e.com/old";

INSTANTIATE_TEST_SUITE_P(
    Table, ApplyRule,
    ::testing::Values(Rule{"NoLink", std::nullopt, kUrl, std::nullopt, true},
                      Rule{"NoLinkWithPrevious", std::nullopt, kUrl, kOld, true},
                      Rule{"SameLink", kUrl, kUrl, std::nullopt, true},
                      Rule{"OtherLinkNoPrevious", "https://user.example/", kUrl, std::nullopt, false},
                      Rule{"StillPrevious", kOld, kUrl, kOld, true},
                      Rule{"OtherLinkOtherPrevious", "https://user.example/", kUrl, kOld, false},
                      Rule{"EmptyPreviousIsAValue", "https://user.example/", kUrl, "", false},
                      Rule{"PreviousDiffersByCase", "https://E.com/old", kUrl, kOld, false},
                      Rule{"PreviousDiffersByTrailingSlash", kOld + "/", kUrl, kOld, false},
                      Rule{"UrlDiffersByCase", "https://e.com/A", kUrl, std::nullopt, false},
                      Rule{"UrlDiffersByPercentEncoding", "https://e.com/%61", kUrl, std::nullopt, false},
                      Rule{"CanonicallyEquivalentUrl", "https://e.com/cafe\xCC\x81", "https://e.com/caf\xC3\xA9",
                           std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyLink, WritesTheParsedLinkAndSavesWithCommit) {
  FakeWorld world;
  auto r = world.addReminder("L", "A");
  r->url = kOld;
  world.process.input = R"({"id":"A","marker":"m","url":"HTTPS://e.com/New","previousUrl":"https://e.com/old"})";
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(r->url, "HTTPS://e.com/New");
  EXPECT_EQ(world.store.calls.back(), "saveReminder:commit");
  EXPECT_EQ(world.process.stdoutBytes, R"({"applied":true,"id":"A","nativeId":"A","url":"HTTPS:\/\/e.com\/New"})");
}

TEST(ApplyLink, SameLinkIsSavedAgain) {
  FakeWorld world;
  world.addReminder("L", "A")->url = kUrl;
  world.process.input = R"({"id":"A","marker":"m","url":"https://e.com/a"})";
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(world.store.saves, 1);
}

TEST(ApplyLink, OtherLinkStaysAndNothingIsSaved) {
  FakeWorld world;
  auto r = world.addReminder("L", "A");
  r->url = "https://user.example/";
  world.process.input = R"({"id":"A","marker":"m","url":"https://e.com/a"})";
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(world.store.saves, 0);
  EXPECT_EQ(r->url, "https://user.example/");
  EXPECT_EQ(world.process.stdoutBytes, R"({"applied":false,"id":"A","nativeId":"A","url":"https:\/\/user.example\/"})");
}

TEST(ApplyLink, FailedSaveReportsAndWritesNoReply) {
  FakeWorld world;
  world.addReminder("L", "A");
  world.store.saveSucceeds = false;
  world.process.input = R"({"id":"A","marker":"m","url":"https://e.com/a"})";
  EXPECT_EQ(world.run(), ErrorCode::kSaveFailed);
  EXPECT_EQ(world.store.saves, 1);
  EXPECT_EQ(world.process.replyWrites, 0);
}

// A save that gave up waiting for its turn changed nothing: a timeout, as
// any other wait that runs out.
TEST(ApplyLink, SaveThatTimedOutIsATimeout) {
  FakeWorld world;
  world.addReminder("L", "A");
  world.store.saveSucceeds = false;
  world.store.saveTimesOut = true;
  world.process.input = R"({"id":"A","marker":"m","url":"https://e.com/a"})";
  EXPECT_EQ(world.run(), ErrorCode::kTimeout);
  EXPECT_EQ(world.store.saves, 1);
  EXPECT_EQ(world.process.replyWrites, 0);
}

}  // namespace
}  // namespace linkstamp
