// A batch's lookups by identifier: asked of the store all at once, each
// request answered as a run of its own would answer it, and counted against
// the same limit as the search that follows them.
#include <gtest/gtest.h>

#include "error_code.h"
#include "fake_platform.h"

namespace linkstamp {
namespace {

using testing::Answer;
using testing::FakeEvent;
using testing::FakeWorld;

// Reminders reached by various identifiers, one reached only by the search,
// and an event.
void fill(FakeWorld& w) {
  w.addReminder("L", "N");
  w.addReminder("L", "R1");
  w.addReminder("L", "x-apple-reminder://R2");
  w.addReminder("L", "R2");
  w.addReminder("L", "S")->notesText = "mark-s";
  w.store.items.erase("S");
  w.store.items["EV"] = std::make_shared<FakeEvent>();
}

std::vector<std::string> linesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    lines.emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

const std::vector<std::string> kRequests = {
    R"({"id":"x-apple-reminder://R1","nativeId":"N","marker":"m","url":"https://e.com/1"})",
    R"({"id":"x-apple-reminder://R1","nativeId":"gone","marker":"m","url":"https://e.com/2"})",
    R"({"id":"x-apple-reminder://R2","marker":"m","url":"https://e.com/3"})",
    R"({"id":"R1","nativeId":"EV","marker":"mark-s","url":"https://e.com/4"})",
    R"({"id":"EV","marker":"m","url":"https://e.com/5"})",
    R"({"id":"zzz","nativeId":"","marker":"mark-s","url":"https://e.com/6"})",
    R"({"id":"zzz","marker":"nothing","url":"https://e.com/7"})",
};

// The oracle is the same requests as runs of their own, one after the
// other over one store: the lookups one by one, in the order a single run
// makes them.
TEST(BatchLookups, EachRequestGetsTheAnswerOfARunOfItsOwn) {
  std::vector<std::string> expected;
  FakeWorld alone;
  fill(alone);
  for (const std::string& request : kRequests) {
    alone.process.input = request;
    alone.process.stdoutBytes.clear();
    std::optional<ErrorCode> failed = alone.run();
    expected.push_back(failed ? R"({"error":")" + std::string(errorCodeText(*failed)) + "\"}"
                              : alone.process.stdoutBytes);
  }

  FakeWorld batch;
  fill(batch);
  for (const std::string& request : kRequests) *batch.process.input += request + "\n";
  EXPECT_EQ(batch.run(Mode::kBatch), std::nullopt);
  EXPECT_EQ(linesOf(batch.process.stdoutBytes), expected);
  // One call for every identifier, each asked once; no lookup of its own.
  ASSERT_FALSE(batch.store.calls.empty());
  EXPECT_EQ(
      std::count_if(batch.store.calls.begin(), batch.store.calls.end(),
                    [](const std::string& call) { return call.starts_with("fetchCalendarItemsWithIdentifiers:"); }),
      1);
  EXPECT_EQ(std::count_if(batch.store.calls.begin(), batch.store.calls.end(),
                          [](const std::string& call) { return call.starts_with("calendarItemWithIdentifier:"); }),
            0);
  std::vector<std::string> asked = batch.store.lookups;
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(std::adjacent_find(asked.begin(), asked.end()), asked.end());
}

// The lookups and the search share the search's 25 seconds: what is still
// unanswered when they run out gets "reminders_timeout", and no save.
TEST(BatchLookups, CountAgainstTheSearchsLimit) {
  const std::string timeout = R"({"error":"reminders_timeout"})";
  const std::string byId = R"({"applied":true,"id":"R1","nativeId":"R1","url":"https:\/\/e.com\/a"})";
  const std::string bySearch = R"({"applied":true,"id":"zzz","nativeId":"S","url":"https:\/\/e.com\/b"})";
  const struct {
    const char* what;
    Answer lookups;
    double delay;  // of each late answer: the lookups', then the search's
    std::vector<std::string> lines;
    int fetches;
  } cases[] = {
      {"lookups never answer", Answer::kNever, 1.0, {timeout, timeout}, 0},
      {"lookups and search in time together", Answer::kLater, 12.0, {byId, bySearch}, 1},
      {"the search runs out of what the lookups left", Answer::kLater, 13.0, {byId, timeout}, 1},
      {"lookups answer after the limit", Answer::kLater, 25.5, {timeout, timeout}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWorld w;
    fill(w);
    w.store.lookupsAnswer = c.lookups;
    w.store.fetchAnswer = Answer::kLater;
    w.store.answerDelay = Seconds{c.delay};
    w.process.input =
        "{\"id\":\"R1\",\"marker\":\"m\",\"url\":\"https://e.com/a\"}\n"
        "{\"id\":\"zzz\",\"marker\":\"mark-s\",\"url\":\"https://e.com/b\"}\n";
    const Seconds start = w.clock.now();
    EXPECT_EQ(w.run(Mode::kBatch), std::nullopt);
    EXPECT_EQ(w.process.endedWith, 0);
    EXPECT_EQ(linesOf(w.process.stdoutBytes), c.lines);
    EXPECT_EQ(w.store.fetches, c.fetches);
    EXPECT_EQ(w.store.saves, static_cast<int>(std::count(c.lines.begin(), c.lines.end(), byId) +
                                              std::count(c.lines.begin(), c.lines.end(), bySearch)));
    EXPECT_LT(w.clock.now() - start, Seconds{25.1});
  }
}

}  // namespace
}  // namespace linkstamp
