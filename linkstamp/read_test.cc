// --read over the fake store: each reply line against JSON written out by
// hand, the requests found each way a stamp finds them, and what the mode
// never does (ask for access, save, make a store for bad lines).
#include "read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "apply.h"
#include "fake_platform.h"

namespace linkstamp {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::FakeWorld;

constexpr std::int64_t U = kComponentUndefined;

// 2027-01-04T13:26:56Z and 2000-02-29T23:59:59Z as NSDate intervals.
constexpr double kJan4 = 1799069216.0;
constexpr double kLeapDay = 951868799.0;

// Two lists; "D" and "E" are reachable only by the search.
void fill(FakeWorld& w) {
  w.store.handsOutCopies = true;
  auto a = w.addReminder("L", "A");
  a->title = "Call the bank";
  a->listTitle = "Errands";
  a->url = "https://e.com/a";
  a->completed = true;
  a->completionDate = kJan4 + 0.75;
  a->lastModifiedDate = kLeapDay;
  a->dueDateComponents = DateComponentFields{2027, 1, 5, 9, 30, U, "Europe/Paris"};

  auto b = w.addReminder("L", "B");
  b->title = "Water the plants";
  b->listTitle = "Errands";
  b->url = "https://user.example/mine";
  b->dueDateComponents = DateComponentFields{2027, 2, 1, U, U, U, std::nullopt};

  // Completed by another client: no completion date (EKReminder.h:53).
  auto c = w.addReminder("L", "C");
  c->listTitle = "Errands";
  c->completed = true;
  c->dueDateComponents = DateComponentFields{2027, 3, 9, 18, 0, 0, std::nullopt};

  auto d = w.addReminder("L", "D");
  d->title = "Search me";
  d->listTitle = "Errands";
  d->notesText = "first\nmark-d";
  d->url = "https://e.com/cafe\xCC\x81";  // "café" decomposed
  auto e = w.addReminder("M", "E");
  e->title = "In M";
  e->listTitle = "Work";
  e->notesText = "mark-d";
  w.store.items.erase("D");
  w.store.items.erase("E");
}

std::vector<json> replyLines(const FakeWorld& world) {
  std::vector<json> out;
  std::string_view bytes = world.process.stdoutBytes;
  EXPECT_TRUE(bytes.empty() || bytes.back() == '\n');
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    out.push_back(json::parse(bytes.substr(0, end)));
    bytes.remove_prefix(end + 1);
  }
  return out;
}

std::string joined(const std::vector<std::string>& requests) {
  std::string input;
  for (const std::string& request : requests) input += request + "\n";
  return input;
}

class Read : public ::testing::Test {
 protected:
  void SetUp() override { fill(world); }
  std::optional<ErrorCode> read(const std::vector<std::string>& requests) {
    world.process.input = joined(requests);
    return world.run(Mode::kRead);
  }
  FakeWorld world;
};

TEST_F(Read, EachLineAnswersWhatBecameOfItsReminder) {
  const struct {
    const char* what;
    std::string request;
    const char* reply;
  } cases[] = {
      {"by nativeId, linked, completed, due at a time in a zone",
       R"({"id":"note-1","nativeId":"A","marker":"","url":"https://e.com/a"})",
       R"({"id":"note-1","nativeId":"A","linked":true,"url":"https://e.com/a","title":"Call the bank",
           "completed":true,"completedAt":"2027-01-04T13:26:56Z",
           "due":{"year":2027,"month":1,"day":5,"hour":9,"minute":30,"second":0,"timeZone":"Europe/Paris"},
           "list":{"id":"L","title":"Errands"},"modifiedAt":"2000-02-29T23:59:59Z"})"},
      {"by id, another link: not linked; a date alone", R"({"id":"B","marker":"","url":"https://e.com/b"})",
       R"({"id":"B","nativeId":"B","linked":false,"url":"https://user.example/mine","title":"Water the plants",
           "completed":false,"completedAt":null,"due":{"year":2027,"month":2,"day":1},
           "list":{"id":"L","title":"Errands"},"modifiedAt":null})"},
      {"by the id without its prefix; no link, no title; completed without a date; floating time",
       R"({"id":"x-apple-reminder://C","marker":"","url":"https://e.com/c"})",
       R"({"id":"x-apple-reminder://C","nativeId":"C","linked":false,"url":"","title":"",
           "completed":true,"completedAt":null,"due":{"year":2027,"month":3,"day":9,"hour":18,"minute":0,"second":0},
           "list":{"id":"L","title":"Errands"},"modifiedAt":null})"},
      {"by the marker search, first list first; linked by canonical equivalence",
       R"({"id":"gone","marker":"mark-d","url":"https://e.com/caf\u00e9"})",
       R"({"id":"gone","nativeId":"D","linked":true,"url":"https://e.com/cafe\u0301","title":"Search me",
           "completed":false,"completedAt":null,"due":null,"list":{"id":"L","title":"Errands"},"modifiedAt":null})"},
      {"by the search in its own list", R"({"id":"gone","listId":"M","marker":"mark-d","url":"https://e.com/e"})",
       R"({"id":"gone","nativeId":"E","linked":false,"url":"","title":"In M","completed":false,
           "completedAt":null,"due":null,"list":{"id":"M","title":"Work"},"modifiedAt":null})"},
      {"by the search for its identifier", R"({"id":"x-apple-reminder://D","marker":"","url":"https://e.com/x"})",
       R"({"id":"x-apple-reminder://D","nativeId":"D","linked":false,"url":"https://e.com/cafe\u0301",
           "title":"Search me","completed":false,"completedAt":null,"due":null,
           "list":{"id":"L","title":"Errands"},"modifiedAt":null})"},
      {"not found", R"({"id":"zzz","marker":"zzz","url":"https://e.com/z"})",
       R"({"id":"zzz","error":"reminders_receipt_missing"})"},
      {"not JSON", "{", R"({"id":null,"error":"invalid_linkstamp_input"})"},
      {"an empty line", "", R"({"id":null,"error":"invalid_linkstamp_input"})"},
      {"no url", R"({"id":"A","marker":""})", R"({"id":null,"error":"invalid_linkstamp_input"})"},
      {"an id that is no text", R"({"id":7,"marker":"","url":"https://e.com/a"})",
       R"({"id":null,"error":"invalid_linkstamp_input"})"},
      {"a link of another scheme", R"({"id":"A","marker":"","url":"ftp://e.com/a"})",
       R"({"id":"A","error":"invalid_linkstamp"})"},
      {"a link the parser refuses", R"({"id":"A","marker":"","url":"https://e.com/a b"})",
       R"({"id":"A","error":"invalid_linkstamp"})"},
  };
  std::vector<std::string> requests;
  std::vector<json> expected;
  for (const auto& c : cases) {
    requests.push_back(c.request);
    expected.push_back(json::parse(c.reply));
  }
  EXPECT_EQ(read(requests), std::nullopt);
  EXPECT_EQ(world.process.endedWith, 0);
  const std::vector<json> got = replyLines(world);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << cases[i].what;
  EXPECT_EQ(world.process.replyWrites, static_cast<int>(std::size(cases)));

  // One store, found in one pass of lookups and one search, without asking
  // for access or saving anything.
  EXPECT_EQ(world.store.storesMade, 1);
  EXPECT_EQ(world.store.accessRequests, 0);
  EXPECT_EQ(world.store.saves, 0);
  EXPECT_EQ(world.store.fetches, 1);
  // Every identifier asked for once, all in one call: A and note-1, B,
  // x-apple-reminder://C and C, gone, x-apple-reminder://D and D, zzz.
  EXPECT_EQ(std::count_if(world.store.calls.begin(), world.store.calls.end(),
                          [](const std::string& call) { return call.starts_with("calendarItemWithIdentifier:"); }),
            0);
  EXPECT_EQ(std::count(world.store.calls.begin(), world.store.calls.end(), "fetchCalendarItemsWithIdentifiers:9"), 1);
  EXPECT_EQ(world.store.fetchedLists, std::vector<std::string>{""});
}

TEST_F(Read, WritesNothingEvenWhereAStampWould) {
  EXPECT_EQ(read({R"({"id":"C","marker":"","url":"https://e.com/c"})",
                  R"({"id":"A","marker":"","url":"https://e.com/a2","previousUrl":"https://e.com/a"})"}),
            std::nullopt);
  EXPECT_EQ(world.store.saves, 0);
  for (const auto& [name, reminders] : world.store.lists) {
    for (const auto& reminder : reminders) EXPECT_EQ(reminder->version, 0) << reminder->identifier;
  }
  EXPECT_EQ(world.store.items.at("C")->asReminder()->URL(), std::nullopt);
  EXPECT_EQ(world.store.items.at("A")->asReminder()->URL(), "https://e.com/a");
  const std::vector<json> got = replyLines(world);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1]["linked"], false);  // previousUrl makes it stampable, not linked
}

TEST_F(Read, WithoutAGrantEveryCheckedLineIsDeniedAndNothingAsks) {
  const struct {
    const char* what;
    AuthorizationStatus status;
    bool grant;
  } cases[] = {
      {"not yet asked", AuthorizationStatus::kNotDetermined, true},
      {"refused", AuthorizationStatus::kDetermined, false},
  };
  for (const auto& c : cases) {
    FakeWorld w;
    fill(w);
    w.store.status = c.status;
    w.store.grant = c.grant;
    w.process.input = joined({R"({"id":"A","marker":"","url":"https://e.com/a"})", "nope",
                              R"({"id":"zzz","marker":"zzz","url":"https://e.com/z"})"});
    EXPECT_EQ(w.run(Mode::kRead), std::nullopt) << c.what;
    EXPECT_EQ(w.process.endedWith, 0) << c.what;
    const std::vector<json> expected = {
        json::parse(R"({"id":"A","error":"reminders_access_denied"})"),
        json::parse(R"({"id":null,"error":"invalid_linkstamp_input"})"),
        json::parse(R"({"id":"zzz","error":"reminders_access_denied"})"),
    };
    EXPECT_EQ(replyLines(w), expected) << c.what;
    EXPECT_EQ(w.store.accessRequests, 0) << c.what;
    EXPECT_EQ(w.store.storesMade, 0) << c.what;
    EXPECT_EQ(w.store.status, c.status) << c.what;
  }
}

TEST_F(Read, BadLinesAloneMakeNoStore) {
  EXPECT_EQ(read({"x", R"({"id":"A","marker":"","url":"mailto:a@e.com"})"}), std::nullopt);
  EXPECT_EQ(world.store.storesMade, 0);
  EXPECT_EQ(replyLines(world), (std::vector<json>{json::parse(R"({"id":null,"error":"invalid_linkstamp_input"})"),
                                                  json::parse(R"({"id":"A","error":"invalid_linkstamp"})")}));
}

TEST_F(Read, EmptyInputAnswersNothing) {
  EXPECT_EQ(read({}), std::nullopt);
  EXPECT_EQ(world.process.endedWith, 0);
  EXPECT_EQ(world.process.stdoutBytes, "");
  EXPECT_EQ(world.store.storesMade, 0);
}

TEST_F(Read, UnreadableInputFailsAsABatchDoes) {
  world.process.input = std::nullopt;
  EXPECT_EQ(world.run(Mode::kRead), ErrorCode::kInvalidInput);
  EXPECT_EQ(world.process.stdoutBytes, "");
}

// Every wait is bounded on the run's clock: lookups or a search that never
// answer cost one 25-second limit between them, not real time.
TEST_F(Read, LookupsOrASearchThatNeverAnswerTimeOut) {
  const struct {
    const char* what;
    Answer lookups;
    Answer fetch;
    std::vector<const char*> errors;  // per request, "" for a reply
  } cases[] = {
      {"lookups never answer", Answer::kNever, Answer::kNow, {"reminders_timeout", "reminders_timeout"}},
      {"the search never answers", Answer::kNow, Answer::kNever, {"", "reminders_timeout"}},
      {"both answer later, in time", Answer::kLater, Answer::kLater, {"", ""}},
      {"both answer on another thread", Answer::kOnOtherThread, Answer::kOnOtherThread, {"", ""}},
  };
  for (const auto& c : cases) {
    FakeWorld w;
    fill(w);
    w.store.lookupsAnswer = c.lookups;
    w.store.fetchAnswer = c.fetch;
    const Seconds start = w.clock.t;
    w.process.input = joined({R"({"id":"A","marker":"","url":"https://e.com/a"})",
                              R"({"id":"gone","marker":"mark-d","url":"https://e.com/d"})"});
    EXPECT_EQ(w.run(Mode::kRead), std::nullopt) << c.what;
    const std::vector<json> got = replyLines(w);
    ASSERT_EQ(got.size(), c.errors.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (*c.errors[i] != '\0') {
        EXPECT_EQ(got[i]["error"], c.errors[i]) << c.what << " #" << i;
      } else {
        EXPECT_FALSE(got[i].contains("error")) << c.what << " #" << i;
      }
    }
    // One limit for the lookups and the search together, give or take the
    // last slice.
    EXPECT_LE((w.clock.t - start).count(), 25.0 + 0.05) << c.what;
  }
}

TEST_F(Read, AHostThatHasGoneEndsTheRunBeforeAnyLine) {
  world.hostGone = true;
  EXPECT_EQ(read({R"({"id":"A","marker":"","url":"https://e.com/a"})"}), std::nullopt);
  EXPECT_EQ(world.process.endedWith, kHostGoneStatus);
  EXPECT_EQ(world.process.replyWrites, 0);
}

TEST_F(Read, AHostThatGoesMidwayHearsNoMore) {
  world.process.onWrite = [this](std::string_view) { world.hostGone = true; };
  EXPECT_EQ(
      read({R"({"id":"A","marker":"","url":"https://e.com/a"})", R"({"id":"B","marker":"","url":"https://e.com/b"})"}),
      std::nullopt);
  EXPECT_EQ(world.process.endedWith, kHostGoneStatus);
  EXPECT_EQ(world.process.replyWrites, 1);
}

// A line the host did not take within the writer's bound ends the run.
TEST_F(Read, ALineNotTakenEndsTheRun) {
  world.process.replyWritable = false;
  EXPECT_EQ(
      read({R"({"id":"A","marker":"","url":"https://e.com/a"})", R"({"id":"B","marker":"","url":"https://e.com/b"})"}),
      std::nullopt);
  EXPECT_EQ(world.process.endedWith, 0);
  EXPECT_EQ(world.process.replyWrites, 1);
}

// A reminder whose link the host could not be sent (not UTF-8) is told as
// missing, and the lines around it are not held up.
TEST_F(Read, AReminderThatCannotBeToldIsMissing) {
  for (auto& [name, reminders] : world.store.lists) {
    for (auto& reminder : reminders) {
      if (reminder->identifier == "B") reminder->url = "https://e.com/\xFF";
    }
  }
  EXPECT_EQ(
      read({R"({"id":"B","marker":"","url":"https://e.com/b"})", R"({"id":"A","marker":"","url":"https://e.com/a"})"}),
      std::nullopt);
  const std::vector<json> got = replyLines(world);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], json::parse(R"({"id":"B","error":"reminders_receipt_missing"})"));
  EXPECT_EQ(got[1]["nativeId"], "A");
}

TEST(ReadErrorLine, EveryCodeWithItsId) {
  const struct {
    std::optional<std::string> id;
    ErrorCode code;
    const char* line;
  } cases[] = {
      {"n", ErrorCode::kInvalidInput, R"({"error":"invalid_linkstamp_input","id":"n"})"},
      {"n", ErrorCode::kInvalidLink, R"({"error":"invalid_linkstamp","id":"n"})"},
      {"a\"b/c", ErrorCode::kTimeout, R"({"error":"reminders_timeout","id":"a\"b/c"})"},
      {std::nullopt, ErrorCode::kAccessDenied, R"({"error":"reminders_access_denied","id":null})"},
      {"", ErrorCode::kReceiptMissing, R"({"error":"reminders_receipt_missing","id":""})"},
      {"n", ErrorCode::kSaveFailed, R"({"error":"reminders_url_save_failed","id":"n"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::parse(readErrorLine(c.id, c.code)), json::parse(c.line)) << c.line;
}

TEST(ReadReplyOf, TextThatIsNotUtf8IsNoReply) {
  FakeWorld w;
  auto reminder = w.addReminder("L", "A");
  reminder->url = "https://e.com/\xFF";
  linkstamp::Run run;
  run.input = Input{"A", std::nullopt, "", "https://e.com/a", std::nullopt, std::nullopt};
  run.reminder = reminder;
  EXPECT_EQ(readReplyOf(run, *reminder->details(), w.text), std::nullopt);
  reminder->url = "https://e.com/a";
  EXPECT_NE(readReplyOf(run, *reminder->details(), w.text), std::nullopt);
}

}  // namespace
}  // namespace linkstamp
