#include "unlink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access_failure_cases_test_support.h"
#include "apply.h"
#include "fake_platform.h"

namespace linkstamp {
namespace {

using testing::Answer;
using testing::FakeWorld;

// e + U+0301 is the fake's one pair of canonically equivalent texts.
const std::string kDecomposed = "https://e.com/caf\x65\xCC\x81";
const std::string kComposed = "https://e.com/caf\xC3\xA9";

class Unlink : public ::testing::Test {
 protected:
  void SetUp() override {
    world.store.handsOutCopies = true;
    world.addReminder("L", "A")->url = "https://e.com/a";
    world.addReminder("L", "P")->url = "https://e.com/p-old";
    world.addReminder("L", "U")->url = "https://user.example/mine";
    world.addReminder("L", "N");
    world.addReminder("L", "Q")->url = kComposed;
    // Found only by the search, by its notes.
    auto d = world.addReminder("M", "D");
    d->notesText = "first\nmark-d";
    d->url = "https://e.com/d";
    world.store.items.erase("D");
  }
  std::optional<std::string> stored(const std::string& id) {
    for (const auto& [name, reminders] : world.store.lists) {
      for (const auto& r : reminders) {
        if (r->identifier == id) return r->url;
      }
    }
    ADD_FAILURE() << "no reminder " << id;
    return std::nullopt;
  }
  std::optional<ErrorCode> run(const std::string& input) {
    world.process.input = input;
    return world.run(Mode::kUnlink);
  }
  FakeWorld world;
};

TEST_F(Unlink, EachLineAnsweredInOrderWithTheLinkLeftAfterTheRun) {
  const struct {
    const char* what;
    std::string request;
    std::string line;
  } cases[] = {
      {"the note's link", R"({"id":"A","marker":"","url":"https://e.com/a"})",
       R"({"cleared":true,"id":"A","nativeId":"A","url":""})"},
      {"the note's earlier link",
       R"({"id":"P","marker":"","url":"https://e.com/p","previousUrl":"https://e.com/p-old"})",
       R"({"cleared":true,"id":"P","nativeId":"P","url":""})"},
      {"the user's own link stays",
       R"({"id":"U","marker":"","url":"https://e.com/u","previousUrl":"https://e.com/u0"})",
       R"({"cleared":false,"id":"U","nativeId":"U","url":"https:\/\/user.example\/mine"})"},
      {"no link", R"({"id":"N","marker":"","url":"https://e.com/n"})",
       R"({"cleared":false,"id":"N","nativeId":"N","url":""})"},
      {"canonically the same link", R"({"id":"Q","marker":"","url":")" + kDecomposed + R"("})",
       R"({"cleared":true,"id":"Q","nativeId":"Q","url":""})"},
      {"found by the search", R"({"id":"gone","marker":"mark-d","url":"https://e.com/d"})",
       R"({"cleared":true,"id":"gone","nativeId":"D","url":""})"},
      {"not found", R"({"id":"zzz","marker":"zzz","url":"https://e.com/z"})",
       R"({"error":"reminders_receipt_missing","id":"zzz"})"},
      {"no id to tell", R"({"id":1,"marker":"m","url":"https://e.com/x"})",
       R"({"error":"invalid_linkstamp_input","id":null})"},
      {"empty line", "", R"({"error":"invalid_linkstamp_input","id":null})"},
      {"not a web link", R"({"id":"x/y","marker":"m","url":"ftp://e.com/x"})",
       R"({"error":"invalid_linkstamp","id":"x\/y"})"},
  };
  std::string input;
  std::string expected;
  for (const auto& c : cases) {
    input += c.request + "\r\n";
    expected += c.line + "\n";
  }
  EXPECT_EQ(run(input), std::nullopt);
  EXPECT_EQ(world.process.endedWith, 0);
  EXPECT_EQ(world.process.stdoutBytes, expected);
  EXPECT_EQ(world.process.replyWrites, static_cast<int>(std::size(cases)));
  EXPECT_EQ(stored("A"), std::nullopt);
  EXPECT_EQ(stored("P"), std::nullopt);
  EXPECT_EQ(stored("U"), "https://user.example/mine");
  EXPECT_EQ(stored("N"), std::nullopt);
  EXPECT_EQ(stored("Q"), std::nullopt);
  EXPECT_EQ(stored("D"), std::nullopt);
  // One store, one access request, one search; a save only where a link went.
  EXPECT_EQ(world.store.storesMade, 1);
  EXPECT_EQ(world.store.accessRequests, 1);
  EXPECT_EQ(world.store.fetches, 1);
  EXPECT_EQ(world.store.savedIdentifiers, (std::vector<std::string>{"A", "P", "Q", "D"}));
  for (const std::string& call : world.store.calls) {
    if (call.starts_with("saveReminder")) {
      EXPECT_EQ(call, "saveReminder:commit");
    }
  }
}

TEST_F(Unlink, FailedSaveLeavesTheLinkAndSaysSo) {
  const struct {
    bool timesOut;
    const char* line;
  } cases[] = {
      {false, R"({"error":"reminders_url_save_failed","id":"A"})"},
      {true, R"({"error":"reminders_timeout","id":"A"})"},
  };
  for (const auto& c : cases) {
    FakeWorld w;
    w.store.handsOutCopies = true;
    w.addReminder("L", "A")->url = "https://e.com/a";
    w.addReminder("L", "B")->url = "https://e.com/b";
    // A and then B, whose save commits whatever is still pending; then A
    // again, which the run no longer tries.
    w.process.input = std::string(R"({"id":"A","marker":"","url":"https://e.com/a"})") + "\n" +
                      R"({"id":"B","marker":"","url":"https://e.com/b"})" + "\n" +
                      R"({"id":"A","marker":"","url":"https://e.com/a"})" + "\n";
    w.store.beforeSave = [&](const std::string& id) {
      w.store.saveSucceeds = id != "A";
      w.store.saveTimesOut = c.timesOut;
    };
    EXPECT_EQ(w.run(Mode::kUnlink), std::nullopt);
    EXPECT_EQ(w.process.stdoutBytes, std::string(c.line) + "\n" +
                                         R"({"cleared":true,"id":"B","nativeId":"B","url":""})" + "\n" +
                                         R"({"error":"reminders_url_save_failed","id":"A"})" + "\n");
    // The failed clearing was rolled back, so B's commit did not write it.
    EXPECT_EQ(w.store.items.count("A"), 1u);
    EXPECT_EQ(static_cast<testing::FakeReminder&>(*w.store.items["A"]).url, "https://e.com/a");
    EXPECT_EQ(static_cast<testing::FakeReminder&>(*w.store.items["B"]).url, std::nullopt);
    EXPECT_EQ(w.store.savedIdentifiers, (std::vector<std::string>{"A", "B"}));
  }
}

TEST_F(Unlink, TwoRequestsForOneReminderShareIt) {
  EXPECT_EQ(run(std::string(R"({"id":"A","marker":"","url":"https://e.com/a"})") + "\n" +
                R"({"id":"A","marker":"","url":"https://e.com/a"})"),
            std::nullopt);
  EXPECT_EQ(world.process.stdoutBytes, std::string(R"({"cleared":true,"id":"A","nativeId":"A","url":""})") + "\n" +
                                           R"({"cleared":false,"id":"A","nativeId":"A","url":""})" + "\n");
  EXPECT_EQ(world.store.saves, 1);
}

TEST_F(Unlink, AnotherWritersChangeSinceTheReadIsNotOverwritten) {
  // The platforms refuse a save of an item changed since it was read.
  world.store.beforeSave = [&](const std::string& id) {
    auto& a = static_cast<testing::FakeReminder&>(*world.store.items[id]);
    a.url = "https://user.example/new";
    ++a.version;
  };
  EXPECT_EQ(run(R"({"id":"A","marker":"","url":"https://e.com/a"})"), std::nullopt);
  EXPECT_EQ(world.process.stdoutBytes, std::string(R"({"error":"reminders_url_save_failed","id":"A"})") + "\n");
  EXPECT_EQ(stored("A"), "https://user.example/new");
}

TEST_F(Unlink, HostGoneBeforeASaveEndsTheRunSavingNothing) {
  world.hostGone = true;
  EXPECT_EQ(run(R"({"id":"A","marker":"","url":"https://e.com/a"})"), std::nullopt);
  EXPECT_EQ(world.process.endedWith, kHostGoneStatus);
  EXPECT_EQ(world.store.saves, 0);
  EXPECT_EQ(stored("A"), "https://e.com/a");
  EXPECT_EQ(world.process.stdoutBytes, "");
}

TEST_F(Unlink, ALineNotTakenEndsTheRunBeforeTheNextSave) {
  world.process.replyWritable = false;
  EXPECT_EQ(run(std::string(R"({"id":"A","marker":"","url":"https://e.com/a"})") + "\n" +
                R"({"id":"P","marker":"","url":"https://e.com/p-old"})"),
            std::nullopt);
  EXPECT_EQ(world.process.endedWith, 0);
  EXPECT_EQ(world.process.replyWrites, 1);
  EXPECT_EQ(world.store.savedIdentifiers, std::vector<std::string>{"A"});
  EXPECT_EQ(stored("P"), "https://e.com/p-old");
}

TEST_F(Unlink, AccessRefusedOrUnansweredEndsTheRunBeforeAnyLine) {
  for (const testing::AccessFailureCase& c : testing::kAccessFailureCases) {
    FakeWorld w;
    w.addReminder("L", "A")->url = "https://e.com/a";
    w.store.grant = c.grant;
    w.store.accessAnswer = c.answer;
    w.process.input = R"({"id":"A","marker":"","url":"https://e.com/a"})";
    const double start = w.clock.t.count();
    EXPECT_EQ(w.run(Mode::kUnlink), c.code);
    EXPECT_EQ(w.process.stdoutBytes, "");
    EXPECT_EQ(w.store.saves, 0);
    EXPECT_LE(w.clock.t.count() - start, 26.0);
  }
}

TEST_F(Unlink, LookupsAndSearchThatNeverAnswerTimeOutWithinTheirBound) {
  world.store.lookupsAnswer = Answer::kNever;
  world.store.fetchAnswer = Answer::kNever;
  const double start = world.clock.t.count();
  EXPECT_EQ(run(std::string(R"({"id":"A","marker":"","url":"https://e.com/a"})") + "\n" +
                R"({"id":"gone","marker":"mark-d","url":"https://e.com/d"})"),
            std::nullopt);
  EXPECT_EQ(world.process.stdoutBytes, std::string(R"({"error":"reminders_timeout","id":"A"})") + "\n" +
                                           R"({"error":"reminders_timeout","id":"gone"})" + "\n");
  EXPECT_GE(world.clock.t.count() - start, 25.0);
  EXPECT_LE(world.clock.t.count() - start, 26.0);
  EXPECT_EQ(world.store.saves, 0);
}

TEST_F(Unlink, BadLinesAloneMakeNoStore) {
  EXPECT_EQ(run("{}\nnot json\n"), std::nullopt);
  EXPECT_EQ(world.store.storesMade, 0);
  EXPECT_EQ(world.process.stdoutBytes, std::string(R"({"error":"invalid_linkstamp_input","id":null})") + "\n" +
                                           R"({"error":"invalid_linkstamp_input","id":null})" + "\n");
}

TEST(DecideCleared, OnlyTheNotesOwnLink) {
  testing::FakeTextEquality text;
  const struct {
    std::optional<std::string> existing;
    std::optional<std::string> previousUrl;
    bool cleared;
  } cases[] = {
      {std::nullopt, std::nullopt, false},
      {std::nullopt, "https://e.com/old", false},
      {"https://e.com/now", std::nullopt, true},
      {"https://e.com/old", "https://e.com/old", true},
      {"https://e.com/other", "https://e.com/old", false},
      {"https://e.com/other", std::nullopt, false},
      // Compared exactly but for canonical equivalence: case and a final
      // slash make another link.
      {"https://e.com/NOW", std::nullopt, false},
      {"https://e.com/now/", std::nullopt, false},
      {kComposed, "https://e.com/x", false},
  };
  for (const auto& c : cases) {
    Input input;
    input.url = "https://e.com/now";
    input.previousUrl = c.previousUrl;
    EXPECT_EQ(decideCleared(c.existing, input, text), c.cleared) << c.existing.value_or("(none)");
  }
  Input input;
  input.url = kDecomposed;
  EXPECT_TRUE(decideCleared(kComposed, input, text));
}

}  // namespace
}  // namespace linkstamp
