// A batch leaves nothing of a request that failed for the store to act on
// later: no fetch that gave up still answering, no unsaved link still
// pending for the next commit.
#include <gtest/gtest.h>

#include <algorithm>

#include "batch.h"
#include "fake_platform.h"

namespace linkstamp {
namespace {

using testing::Answer;
using testing::FakeReminder;
using testing::FakeWorld;

int count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// The first request needs a search, the second is found by its identifier
// and saves after the search's wait.
constexpr const char* kSearchThenSave =
    "{\"id\":\"nope\",\"marker\":\"mark-d\",\"url\":\"https://e.com/d\"}\n"
    "{\"id\":\"A\",\"marker\":\"\",\"url\":\"https://e.com/a\"}\n";

TEST(BatchPending, ASearchThatTimedOutIsCancelledAndNeverAnswersDuringTheSaves) {
  for (Answer answer : {Answer::kAtNextSave, Answer::kLater, Answer::kNever}) {
    FakeWorld w;
    w.store.handsOutCopies = true;
    w.addReminder("L", "A");
    w.addReminder("L", "D")->notesText = "mark-d";
    w.store.items.erase("D");
    w.store.fetchAnswer = answer;
    w.store.answerDelay = Seconds{25.5};  // kLater: after the wait
    w.process.input = kSearchThenSave;
    EXPECT_EQ(w.run(Mode::kBatch), std::nullopt);
    EXPECT_EQ(w.process.stdoutBytes,
              "{\"error\":\"reminders_timeout\"}\n"
              "{\"applied\":true,\"id\":\"A\",\"nativeId\":\"A\",\"url\":\"https:\\/\\/e.com\\/a\"}\n");
    const std::vector<std::string>& calls = w.store.calls;
    EXPECT_EQ(count(calls, "cancelFetchRequest"), 1);
    EXPECT_EQ(w.store.fetchAnswers, 0);
    // Cancelled as the wait ends, before the first save.
    const auto cancel = std::find(calls.begin(), calls.end(), "cancelFetchRequest");
    EXPECT_LT(cancel, std::find(calls.begin(), calls.end(), "saveReminder:commit"));
  }
}

TEST(BatchPending, ASearchAnsweredInTimeIsNotCancelled) {
  for (Answer answer : {Answer::kNow, Answer::kLater, Answer::kOnOtherThread}) {
    FakeWorld w;
    w.addReminder("L", "D")->notesText = "mark-d";
    w.store.items.erase("D");
    w.addReminder("L", "A");
    w.store.fetchAnswer = answer;
    w.process.input = kSearchThenSave;
    EXPECT_EQ(w.run(Mode::kBatch), std::nullopt);
    EXPECT_EQ(w.store.fetchAnswers, 1);
    EXPECT_EQ(count(w.store.calls, "cancelFetchRequest"), 0);
  }
}

// A single run ends at once on a timed-out search, and still cancels it.
TEST(BatchPending, ASingleRunCancelsItsTimedOutSearchToo) {
  FakeWorld w;
  w.addReminder("L", "D")->notesText = "mark-d";
  w.store.items.erase("D");
  w.store.fetchAnswer = Answer::kNever;
  w.process.input = R"({"id":"nope","marker":"mark-d","url":"https://e.com/d"})";
  EXPECT_EQ(w.run(), ErrorCode::kTimeout);
  EXPECT_EQ(count(w.store.calls, "cancelFetchRequest"), 1);
}

// The store's queue has begun the answer when the wait ends, and the cancel
// does not stop it: the run waits until the match under way is done before it
// cancels, and uses nothing of it, alone or in a batch whose saves follow.
TEST(BatchPending, AnAnswerUnderWayWhenTheWaitEndsIsWaitedOutAndLeftUnused) {
  const struct {
    const char* name;
    Mode mode;
    const char* input;
    std::optional<ErrorCode> code;
    const char* output;
    std::vector<std::string> saved;
  } cases[] = {
      {"Stamp",
       Mode::kStamp,
       R"({"id":"nope","marker":"mark-d","url":"https://e.com/d"})",
       ErrorCode::kTimeout,
       "",
       {}},
      {"Batch",
       Mode::kBatch,
       kSearchThenSave,
       std::nullopt,
       "{\"error\":\"reminders_timeout\"}\n"
       "{\"applied\":true,\"id\":\"A\",\"nativeId\":\"A\",\"url\":\"https:\\/\\/e.com\\/a\"}\n",
       {"A"}},
  };
  for (const auto& c : cases) {
    FakeWorld w;
    w.addReminder("L", "A");
    auto found = w.addReminder("L", "D");
    found->notesText = "mark-d";
    w.store.items.erase("D");
    w.store.fetchAnswer = Answer::kUnderWayAtCancel;
    w.process.input = c.input;
    EXPECT_EQ(w.run(c.mode), c.code) << c.name;
    EXPECT_EQ(w.process.stdoutBytes, c.output) << c.name;
    // The answer was under way: its completion ran and read reminders.
    EXPECT_EQ(w.store.fetchAnswers, 1) << c.name;
    EXPECT_GT(w.store.answerReads, 0) << c.name;
    // Its match was over before the cancel, and it read nothing after it.
    EXPECT_EQ(count(w.store.calls, "cancelFetchRequest"), 1) << c.name;
    EXPECT_FALSE(w.store.answerReadingAtCancel) << c.name;
    EXPECT_EQ(w.store.answerReadsAfterCancel, 0) << c.name;
    EXPECT_EQ(w.store.savesDuringAnswer, 0) << c.name;
    // What it found reached no save.
    EXPECT_EQ(w.store.savedIdentifiers, c.saved) << c.name;
    EXPECT_EQ(found->url, std::nullopt) << c.name;
  }
}

// A's save fails; the saves after it commit. The link A was given must not
// reach the store through them, and what another program wrote stays.
TEST(BatchPending, AFailedSaveLeavesNoLinkForALaterCommitToWrite) {
  const struct {
    const char* what;
    bool anotherWriter;  // otherwise the store refuses A's saves outright
  } cases[] = {{"refused", false}, {"changed by another program since it was read", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWorld w;
    w.store.handsOutCopies = true;
    std::shared_ptr<FakeReminder> a = w.addReminder("L", "A");
    a->url = "https://e.com/a-old";
    w.addReminder("L", "B");
    w.addReminder("L", "C");
    if (c.anotherWriter) {
      w.store.beforeSave = [a](const std::string& id) {
        if (id == "A" && a->version == 0) {
          a->url = "https://user.example/theirs";
          ++a->version;
        }
      };
    } else {
      w.store.refusedSaves = {"A"};
    }
    w.process.input =
        "{\"id\":\"A\",\"marker\":\"\",\"url\":\"https://e.com/a\",\"previousUrl\":\"https://e.com/a-old\"}\n"
        "{\"id\":\"B\",\"marker\":\"\",\"url\":\"https://e.com/b\"}\n"
        "{\"id\":\"C\",\"marker\":\"\",\"url\":\"https://e.com/c\"}\n";
    EXPECT_EQ(w.run(Mode::kBatch), std::nullopt);
    EXPECT_EQ(w.process.stdoutBytes,
              "{\"error\":\"reminders_url_save_failed\"}\n"
              "{\"applied\":true,\"id\":\"B\",\"nativeId\":\"B\",\"url\":\"https:\\/\\/e.com\\/b\"}\n"
              "{\"applied\":true,\"id\":\"C\",\"nativeId\":\"C\",\"url\":\"https:\\/\\/e.com\\/c\"}\n");
    EXPECT_EQ(a->url, c.anotherWriter ? "https://user.example/theirs" : "https://e.com/a-old");
    EXPECT_EQ(a->version, c.anotherWriter ? 1 : 0);
  }
}

// The fake itself: a pending change is written by the next commit unless it
// was rolled back, so the test above can fail.
TEST(BatchPending, TheFakeStoreCommitsWhatIsPendingUnlessRolledBack) {
  for (bool rolledBack : {false, true}) {
    FakeWorld w;
    w.store.handsOutCopies = true;
    w.addReminder("L", "A");
    w.addReminder("L", "B");
    w.store.refusedSaves = {"A"};
    auto store = w.platform().makeStore();
    std::shared_ptr<CalendarItem> a = store->calendarItemWithIdentifier("A");
    std::shared_ptr<CalendarItem> b = store->calendarItemWithIdentifier("B");
    auto link = w.links.parse("https://e.com/x");
    a->asReminder()->setURL(*link);
    ASSERT_FALSE(store->saveReminder(*a->asReminder(), true));
    if (rolledBack) a->asReminder()->rollback();
    EXPECT_EQ(a->asReminder()->URL(), rolledBack ? std::nullopt : std::optional<std::string>("https://e.com/x"));
    b->asReminder()->setURL(*link);
    ASSERT_TRUE(store->saveReminder(*b->asReminder(), true));
    const auto stored = std::static_pointer_cast<FakeReminder>(w.store.items.at("A"));
    EXPECT_EQ(stored->url, rolledBack ? std::nullopt : std::optional<std::string>("https://e.com/x")) << rolledBack;
  }
}

}  // namespace
}  // namespace linkstamp
