/*
 * Runs linkstamp's no-argument mode from start to finish on a FakeWorld and checks what the run
 * left behind: its outcome, the reply bytes and the ordered log of store calls. A test sets the
 * fakes up first, because run() returns only when the run is over. An outcome of nullopt is
 * success; otherwise it is the code the run failed with. Fake time moves only while the run waits
 * on the queue, so the time limits are measured on world.clock.
 */
#include "driver.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_platform.h"

namespace linkstamp {
namespace {

using testing::Answer;
using testing::FakeWorld;

// Gives no nativeId, so the lookup goes by "A". A run that should get past the lookup needs a
// reminder added under that identifier.
const char* kGood = R"({"id":"A","marker":"m","url":"https://e.com/a"})";

TEST(Driver, SuccessfulRunRepliesOnceAfterTheSave) {
  FakeWorld world;
  world.addReminder("L", "A");
  world.process.input = kGood;
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(world.process.replyWrites, 1);
  // Compared byte for byte: the keys come in alphabetical order, each slash is escaped, and
  // nativeId is present although the request had none.
  EXPECT_EQ(world.process.stdoutBytes, R"({"applied":true,"id":"A","nativeId":"A","url":"https:\/\/e.com\/a"})");
  // The whole log is compared, so a second lookup, a second save or a reset would fail here. No
  // reset is expected because the fake's status starts as determined.
  EXPECT_EQ(world.store.calls, (std::vector<std::string>{"requestFullAccessToReminders", "calendarItemWithIdentifier:A",
                                                         "saveReminder:commit"}));
}

// One row of the table below. The name becomes part of the test's name, so it has to be unique and
// made of letters, digits or underscores. An input of nullopt plays a read that failed, which
// differs from reading zero bytes.
struct EarlyFailure {
  const char* name;
  std::optional<std::string> input;
  ErrorCode code;
};

class DriverEarlyFailure : public ::testing::TestWithParam<EarlyFailure> {};

// A request or link that fails its check never creates the store, so the
// user is never asked for access on its behalf.
TEST_P(DriverEarlyFailure, FailsBeforeTheStoreExists) {
  // No reminder is added: the run has to end before anything could look for one.
  FakeWorld world;
  world.process.input = GetParam().input;
  EXPECT_EQ(world.run(), GetParam().code);
  EXPECT_EQ(world.store.storesMade, 0);
  EXPECT_EQ(world.process.replyWrites, 0);
}

// FakeLinkParser turns down only the link with a space, so RejectedByParser covers a null link.
// The ftp, mailto and httpx links do parse and must fail on their scheme; "e.com/path" has no
// colon and so no scheme at all. "httpx" would slip past a check that only compared the first four
// letters.
INSTANTIATE_TEST_SUITE_P(
    Table, DriverEarlyFailure,
    ::testing::Values(
        EarlyFailure{"EmptyInput", "", ErrorCode::kInvalidInput},
        EarlyFailure{"UnreadableInput", std::nullopt, ErrorCode::kInvalidInput},
        // Decoding comes first: a bad link in a bad request is not reported.
        EarlyFailure{"DecodingBeforeLink", R"({"id":1,"marker":"m","url":"ftp://x"})", ErrorCode::kInvalidInput},
        EarlyFailure{"EmptyUrl", R"({"id":"A","marker":"m","url":""})", ErrorCode::kInvalidLink},
        EarlyFailure{"RejectedByParser", R"({"id":"A","marker":"m","url":"https://a b"})", ErrorCode::kInvalidLink},
        EarlyFailure{"Ftp", R"({"id":"A","marker":"m","url":"ftp://e.com/a"})", ErrorCode::kInvalidLink},
        EarlyFailure{"Mailto", R"({"id":"A","marker":"m","url":"mailto:a@e.com"})", ErrorCode::kInvalidLink},
        EarlyFailure{"NoScheme", R"({"id":"A","marker":"m","url":"e.com/path"})", ErrorCode::kInvalidLink},
        EarlyFailure{"SchemePrefixOnly", R"({"id":"A","marker":"m","url":"httpx://e.com"})", ErrorCode::kInvalidLink}),
    [](const auto& info) { return std::string(info.param.name); });

// The fake parser returns the scheme as "HtTp", unfolded, so this passes only if the check ignores
// case. The host's capital must survive too: the text is saved without being normalised.
TEST(Driver, SchemeInCapitalsPassesAndIsWrittenAsGiven) {
  FakeWorld world;
  auto r = world.addReminder("L", "A");
  world.process.input = R"({"id":"A","marker":"m","url":"HtTp://E.com/X"})";
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(r->url, "HtTp://E.com/X");
}

TEST(Driver, AccessRequestFollowsTheOsVersion) {
  // The rows sit on both sides of the boundary: 13.9.9 still takes the older request, 14.0.0
  // already takes the newer one.
  struct Case {
    OsVersion version;
    std::string request;
  } cases[] = {
      {{12, 7, 0}, "requestAccessToEntityType:1"},
      {{13, 9, 9}, "requestAccessToEntityType:1"},
      {{14, 0, 0}, "requestFullAccessToReminders"},
      {{15, 1, 0}, "requestFullAccessToReminders"},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.os.version = c.version;
    world.addReminder("L", "A");
    world.process.input = kGood;
    EXPECT_EQ(world.run(), std::nullopt);
    // Calling front() on an empty vector is undefined, so an empty log has to stop the test here.
    ASSERT_FALSE(world.store.calls.empty());
    EXPECT_EQ(world.store.calls.front(), c.request) << c.version.major << "." << c.version.minor;
  }
}

TEST(Driver, RefusalIsReportedAsSoonAsItArrives) {
  FakeWorld world;
  world.addReminder("L", "A");
  world.store.grant = false;
  world.store.accessAnswer = Answer::kLater;
  world.store.answerDelay = Seconds{2.0};
  world.process.input = kGood;
  const auto start = world.clock.now();
  EXPECT_EQ(world.run(), ErrorCode::kAccessDenied);
  // The answer falls due 2.0 fake seconds after the request. The extra 0.1 leaves room for the
  // slice in which it arrives, but not for waiting out the time limit.
  EXPECT_LT(world.clock.now() - start, Seconds{2.1});
  EXPECT_TRUE(world.store.lookups.empty());
}

TEST(Driver, AccessThatNeverAnswersTimesOutWithoutRealWaiting) {
  FakeWorld world;
  // The completion is dropped without being called, so only the run's own waiting can move the
  // clock and end the run.
  world.store.accessAnswer = Answer::kNever;
  world.process.input = kGood;
  const auto start = world.clock.now();
  EXPECT_EQ(world.run(), ErrorCode::kTimeout);
  EXPECT_GE(world.clock.now() - start, Seconds{25.0});
  EXPECT_TRUE(world.store.lookups.empty());
}

// The error that comes with the answer is never looked at: the flag decides.
TEST(Driver, AccessAnswerIsTheGrantedFlagAlone) {
  struct Case {
    bool grant, withError;
    std::optional<ErrorCode> outcome;
  } cases[] = {
      {true, false, std::nullopt},
      {true, true, std::nullopt},
      {false, false, ErrorCode::kAccessDenied},
      {false, true, ErrorCode::kAccessDenied},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.addReminder("L", "A");
    world.store.grant = c.grant;
    // Makes the fake pass a non-null error beside the flag. In the second row access is granted
    // all the same.
    world.store.withError = c.withError;
    world.process.input = kGood;
    EXPECT_EQ(world.run(), c.outcome) << "grant " << c.grant << ", error " << c.withError;
  }
}

TEST(Driver, AnswerFromAnotherThreadReachesTheRunThroughTheMainQueue) {
  FakeWorld world;
  world.addReminder("L", "A");
  // The fake runs the completion on a new thread and joins it before the request returns, so the
  // result does not depend on thread timing.
  world.store.accessAnswer = Answer::kOnOtherThread;
  world.process.input = kGood;
  EXPECT_EQ(world.run(), std::nullopt);
  // Guards the test itself: without a real second thread the run would succeed and prove nothing.
  EXPECT_TRUE(world.store.answeredOffMainThread);
  // The answer was only posted there; the run saw it after a slice.
  EXPECT_GE(world.queue.slices(), 1);
}

// A store made before the user's first grant may keep its empty view; only
// a grant that this run's own request obtained resets it, on the main
// thread and before the first lookup.
TEST(Driver, StoreIsResetOnlyAfterTheGrantThisRunObtained) {
  const auto unasked = AuthorizationStatus::kNotDetermined, answered = AuthorizationStatus::kDetermined;
  const std::string full = "requestFullAccessToReminders", older = "requestAccessToEntityType:1";
  const std::string reset = "reset", lookup = "calendarItemWithIdentifier:A", save = "saveReminder:commit";
  // FirstGrant and GrantedBefore differ only in the status before the run. The fake marks the
  // status determined before it calls the completion, so a run that read it after the answer could
  // not tell the two apart.
  struct Case {
    const char* name;
    AuthorizationStatus status;
    bool grant;
    Answer answer;
    OsVersion version;
    std::optional<ErrorCode> outcome;
    std::vector<std::string> calls;
  } cases[] = {
      {"FirstGrant", unasked, true, Answer::kNow, {14, 0, 0}, {}, {full, reset, lookup, save}},
      {"FirstGrantOffMain", unasked, true, Answer::kOnOtherThread, {14, 0, 0}, {}, {full, reset, lookup, save}},
      {"FirstGrantLater", unasked, true, Answer::kLater, {14, 0, 0}, {}, {full, reset, lookup, save}},
      {"FirstGrantBefore14", unasked, true, Answer::kNow, {13, 6, 0}, {}, {older, reset, lookup, save}},
      {"GrantedBefore", answered, true, Answer::kNow, {14, 0, 0}, {}, {full, lookup, save}},
      {"FirstRefusal", unasked, false, Answer::kNow, {14, 0, 0}, ErrorCode::kAccessDenied, {full}},
      {"RefusedBefore", answered, false, Answer::kNow, {14, 0, 0}, ErrorCode::kAccessDenied, {full}},
      {"NoAnswer", unasked, true, Answer::kNever, {14, 0, 0}, ErrorCode::kTimeout, {full}},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.addReminder("L", "A");
    world.store.status = c.status;
    world.store.grant = c.grant;
    world.store.accessAnswer = c.answer;
    world.os.version = c.version;
    world.process.input = kGood;
    EXPECT_EQ(world.run(), c.outcome) << c.name;
    EXPECT_EQ(world.store.calls, c.calls) << c.name;
    // The thread is recorded only by a reset, so the other rows have none to compare.
    // FirstGrantOffMain gives the check its force: a reset made inside the completion would record
    // the other thread.
    if (c.outcome == std::nullopt && c.status == unasked) {
      EXPECT_EQ(world.store.resetThread, std::this_thread::get_id()) << c.name;
    }
  }
}

TEST(Driver, ReplyThatCannotBeSerialisedFailsAfterTheSave) {
  // The item is also filed under "N", so the request can be valid text while the identifier read
  // back from the item is not.
  FakeWorld world;
  // An identifier that is not UTF-8 cannot go into the reply.
  world.store.items["N"] = world.addReminder("L", "A\xFF");
  world.process.input = R"({"id":"x","nativeId":"N","marker":"m","url":"https://e.com/a"})";
  EXPECT_EQ(world.run(), ErrorCode::kSaveFailed);
  EXPECT_EQ(world.store.saves, 1);
  EXPECT_EQ(world.process.replyWrites, 0);
}

// Exit status 1 says the file is unchanged, so a run whose reply cannot be
// delivered still ends with 0, with the link saved or kept as the reply
// would have said.
TEST(Driver, ReplyThatCannotBeWrittenLeavesTheStatusZero) {
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a link the user chose, kept" : "saved");
    FakeWorld world;
    auto r = world.addReminder("L", "A");
    // A link that differs from the requested one is already there, so the run must keep it and
    // save nothing.
    if (linked) r->url = "https://user.example/";
    world.process.input = kGood;
    world.process.replyWritable = false;
    EXPECT_EQ(world.run(), std::nullopt);
    // The fake counts a write before refusing it, so 1 means one attempt and no retry.
    EXPECT_EQ(world.process.replyWrites, 1);
    EXPECT_EQ(world.store.saves, linked ? 0 : 1);
    EXPECT_EQ(r->url, linked ? "https://user.example/" : "https://e.com/a");
  }
}

}  // namespace
}  // namespace linkstamp
