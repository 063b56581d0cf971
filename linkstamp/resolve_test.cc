/*
 * Tests how a request finds its reminder, at two levels. The first tests call removeReminderPrefix
 * and firstMatch directly with small hand-made reminders. The Resolution tests send a JSON request
 * through a whole run in a FakeWorld, then read the store's record of lookups and fetches, the
 * exit code, and the url written to the reminder. Many of them empty store.items after adding
 * reminders: that takes away the direct lookups but leaves the lists, so the run has to search.
 */
#include "resolve.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace linkstamp {
namespace {

using testing::Answer;
using testing::FakeEvent;
using testing::FakeReminder;
using testing::FakeTextEquality;
using testing::FakeWorld;

// Two prefixes in a row both go, and one in the middle joins its neighbours, A and B giving AB.
// Another case or a missing slash leaves the text untouched.
TEST(RemoveReminderPrefix, RemovesEveryExactOccurrence) {
  struct Case {
    std::string id, raw;
  } cases[] = {
      {"x-apple-reminder://ABC", "ABC"},
      {"ABC", "ABC"},
      {"A"
       "x-apple-reminder://"
       "B",
       "AB"},
      {"x-apple-reminder://x-apple-reminder://ABC", "ABC"},
      {"X-APPLE-REMINDER://ABC", "X-APPLE-REMINDER://ABC"},
      {"x-apple-reminder:/ABC", "x-apple-reminder:/ABC"},
      {"x-apple-reminder://", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(removeReminderPrefix(c.id), c.raw) << c.id;
}

// The external identifier and the notes are optional, so a test can tell an absent text from an
// empty one.
std::shared_ptr<FakeReminder> reminder(std::string id, std::optional<std::string> external,
                                       std::optional<std::string> notes) {
  auto r = std::make_shared<FakeReminder>();
  r->identifier = std::move(id);
  r->external = std::move(external);
  r->notesText = std::move(notes);
  return r;
}

// List order outranks the kind of test: with byMarker first, it wins by its note line although
// byIdentifier matches the identifier exactly. Swapping the two swaps the answer.
TEST(FirstMatch, TakesTheFirstReminderThatPassesAnyTest) {
  FakeTextEquality text;
  auto byMarker = reminder("A", std::nullopt, "x\nmark");
  auto byIdentifier = reminder("RAW", std::nullopt, std::nullopt);
  auto byExternal = reminder("B", "RAW", std::nullopt);
  EXPECT_EQ(firstMatch({byMarker, byIdentifier}, "RAW", "mark", text), byMarker);
  EXPECT_EQ(firstMatch({byIdentifier, byMarker}, "RAW", "mark", text), byIdentifier);
  EXPECT_EQ(firstMatch({byExternal, byIdentifier}, "RAW", "nothing", text), byExternal);
  EXPECT_EQ(firstMatch({byMarker}, "RAW", "nothing", text), nullptr);
  EXPECT_EQ(firstMatch({}, "RAW", "mark", text), nullptr);
}

// A composed é (C3 A9) equals e followed by the combining accent (CC 81), but a capital É does
// not, nor does the mere beginning of an identifier, external identifier or note line.
TEST(FirstMatch, ComparesWholeTextsUpToCanonicalEquivalence) {
  FakeTextEquality text;
  auto r = reminder("caf\xC3\xA9", "ext", "line");
  EXPECT_EQ(firstMatch({r}, "cafe\xCC\x81", "", text), r);
  EXPECT_EQ(firstMatch({r}, "CAF\xC3\x89", "", text), nullptr);
  EXPECT_EQ(firstMatch({r}, "caf", "", text), nullptr);
  EXPECT_EQ(firstMatch({r}, "ex", "lin", text), nullptr);
}

// The blank line between a and b would equal an empty marker if that marker were compared at all.
TEST(FirstMatch, EmptyMarkerMatchesNoReminderWithoutNotes) {
  FakeTextEquality text;
  auto noNotes = reminder("A", std::nullopt, std::nullopt);
  auto blankLine = reminder("B", std::nullopt, "a\n\nb");
  EXPECT_EQ(firstMatch({noNotes, blankLine}, "RAW", "", text), nullptr);
}

// One reminder has an empty external identifier and the other an empty identifier, so both
// comparisons are covered.
TEST(FirstMatch, EmptyRawIdMatchesNoIdentifier) {
  FakeTextEquality text;
  auto emptyUid = reminder("A", "", "notes");
  auto emptyIdentifier = reminder("", std::nullopt, std::nullopt);
  EXPECT_EQ(firstMatch({emptyUid, emptyIdentifier}, "", "mark", text), nullptr);
  // The marker still finds a reminder with an empty UID.
  EXPECT_EQ(firstMatch({emptyUid}, "", "notes", text), emptyUid);
}

// GoogleTest builds a new fixture for each test, so the recorded lookups, fetches and saves start
// afresh.
class Resolution : public ::testing::Test {
 protected:
  void request(const std::string& json) { world.process.input = json; }
  std::string reply() { return world.process.stdoutBytes; }
  FakeWorld world;
};

// N and the prefixed id miss, and the raw R1 hits third, so no list is fetched. The reply names
// the identifier of the reminder found, R1, not the N that was asked for.
TEST_F(Resolution, NativeIdThenIdThenRawId) {
  world.addReminder("L", "R1");
  request(R"({"id":"x-apple-reminder://R1","nativeId":"N","marker":"m","url":"https://e.com"})");
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(world.store.lookups, (std::vector<std::string>{"N", "x-apple-reminder://R1", "R1"}));
  EXPECT_TRUE(world.store.fetchedLists.empty());
  EXPECT_NE(reply().find(R"("nativeId":"R1")"), std::string::npos);
}

// The prefixed id would hit too, but the native identifier comes first and nothing is looked up
// after it.
TEST_F(Resolution, FirstHitEndsTheChain) {
  world.addReminder("L", "N");
  world.addReminder("L", "x-apple-reminder://R1");
  request(R"({"id":"x-apple-reminder://R1","nativeId":"N","marker":"m","url":"https://e.com"})");
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(world.store.lookups, (std::vector<std::string>{"N"}));
}

// An empty nativeId is present, not absent, so it costs a lookup of its own before the id.
TEST_F(Resolution, EmptyNativeIdIsLookedUpAsItIs) {
  world.addReminder("L", "A");
  request(R"({"id":"A","nativeId":"","marker":"m","url":"https://e.com"})");
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(world.store.lookups, (std::vector<std::string>{"", "A"}));
}

// The event is a hit that is not a reminder, so R1 is never looked up directly. The empty text in
// fetchedLists stands for a fetch over every list, as the request names none.
TEST_F(Resolution, ItemOfAnotherKindStopsTheChainAndStartsTheSearch) {
  world.store.items["EV"] = std::make_shared<FakeEvent>();
  auto target = world.addReminder("L", "R1");
  world.store.items.erase("R1");  // not reachable directly; found by the search
  request(R"({"id":"R1","nativeId":"EV","marker":"m","url":"https://e.com"})");
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(world.store.lookups, (std::vector<std::string>{"EV"}));
  EXPECT_EQ(world.store.fetchedLists, (std::vector<std::string>{""}));
  EXPECT_EQ(target->url, "https://e.com");
}

// The named list holds a reminder with the marker, yet R1 in the other list gets the link: direct
// lookups consult neither the list nor the marker.
TEST_F(Resolution, DirectHitIgnoresListAndMarker) {
  auto target = world.addReminder("Other", "R1");
  world.addReminder("L", "M")->notesText = "mark";
  request(R"({"id":"R1","listId":"L","marker":"mark","url":"https://e.com"})");
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(target->url, "https://e.com");
}

// Both reminders carry the marker, and a1 in list A was added first. A lone run puts no list into
// its query, so the predicate given to the fetch is what keeps a1 out.
TEST_F(Resolution, SearchCoversTheNamedListOnly) {
  world.addReminder("A", "a1")->notesText = "mark";
  auto inB = world.addReminder("B", "b1");
  inB->notesText = "mark";
  world.store.items.clear();
  request(R"({"id":"zzz","listId":"B","marker":"mark","url":"https://e.com"})");
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(world.store.fetchedLists, (std::vector<std::string>{"B"}));
  EXPECT_EQ(inB->url, "https://e.com");
}

// An unknown list gives no calendar, which resolves like a request without one. The note also
// shows that a CRLF break leaves mark as a whole line.
TEST_F(Resolution, ListThatNamesNothingWidensToAllLists) {
  auto target = world.addReminder("A", "a1");
  target->notesText = "first\r\nmark";
  world.store.items.clear();
  request(R"({"id":"zzz","listId":"nope","marker":"mark","url":"https://e.com"})");
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(world.store.fetchedLists, (std::vector<std::string>{""}));
  EXPECT_EQ(target->url, "https://e.com");
}

// The fetch answers on another thread, so the match is made there and reaches the run through a
// block on the main queue. The marker m matches nothing; R9 is found by its identifier.
TEST_F(Resolution, SearchMatchesPrefixedIdByRawIdentifier) {
  auto target = world.addReminder("A", "R9");
  world.store.items.clear();
  request(R"({"id":"x-apple-reminder://R9","marker":"m","url":"https://e.com"})");
  world.store.fetchAnswer = Answer::kOnOtherThread;
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_TRUE(world.store.answeredOffMainThread);
  EXPECT_EQ(target->url, "https://e.com");
}

// The hint carries the id without its prefix, the same text the matching compares, so a store that
// narrows its answer by the hints looks for the right one.
TEST_F(Resolution, SearchTellsTheStoreWhatItLooksFor) {
  world.addReminder("A", "a1")->notesText = "mark";
  world.store.items.clear();
  request(R"({"id":"x-apple-reminder://R9","marker":"mark","url":"https://e.com"})");
  EXPECT_EQ(world.run(), std::nullopt);
  ASSERT_EQ(world.store.searchHints.size(), 1u);
  EXPECT_EQ(world.store.searchHints[0].rawId, "R9");
  EXPECT_EQ(world.store.searchHints[0].marker, "mark");
}

// All three ids reduce to an empty rawId, and the reminder's external identifier is empty as well.
// Its notes lack the marker, so the run must end with nothing saved.
TEST_F(Resolution, AnIdThatIsEmptyOrOnlyThePrefixNeverStampsAReminderWithAnEmptyUid) {
  for (const char* id : {"", "x-apple-reminder://", "x-apple-reminder://x-apple-reminder://"}) {
    SCOPED_TRACE(std::string("id \"") + id + "\"");
    FakeWorld w;
    auto unnamed = w.addReminder("A", "a1");
    unnamed->external = "";
    unnamed->notesText = "other";
    w.store.items.clear();
    w.process.input = std::string(R"({"id":")") + id + R"(","marker":"mark","url":"https://e.com"})";
    EXPECT_EQ(w.run(), ErrorCode::kReceiptMissing);
    EXPECT_EQ(unnamed->url, std::nullopt);
    EXPECT_EQ(w.store.saves, 0);
  }
}

// No array, an empty one and one without a match all count as an answer, so the code is
// kReceiptMissing and not kTimeout.
TEST_F(Resolution, NothingFound) {
  struct Case {
    const char* name;
    bool noArray;
    bool empty;
  } cases[] = {{"NoArray", true, false}, {"EmptyArray", false, true}, {"NoMatch", false, false}};
  for (const auto& c : cases) {
    FakeWorld w;
    if (!c.empty) w.addReminder("A", "a1")->notesText = "other";
    w.store.items.clear();
    w.store.fetchAnswersNoArray = c.noArray;
    w.process.input = R"({"id":"zzz","marker":"mark","url":"https://e.com"})";
    EXPECT_EQ(w.run(), ErrorCode::kReceiptMissing) << c.name;
    EXPECT_EQ(w.process.stdoutBytes, "") << c.name;
  }
}

// Time is read from the world's clock: the wait may not end before 25 seconds, and has a tenth of
// a second of slack after that.
TEST_F(Resolution, SearchThatNeverAnswersTimesOut) {
  world.store.fetchAnswer = Answer::kNever;
  request(R"({"id":"zzz","marker":"mark","url":"https://e.com"})");
  const auto start = world.clock.now();
  EXPECT_EQ(world.run(), ErrorCode::kTimeout);
  EXPECT_GE(world.clock.now() - start, Seconds{25.0});
  EXPECT_LT(world.clock.now() - start, Seconds{25.1});
}

// At 24.99 seconds the answer comes just inside the 25-second limit and must still be used.
TEST_F(Resolution, SearchThatAnswersLateButInTimeIsTaken) {
  auto target = world.addReminder("A", "a1");
  target->notesText = "mark";
  world.store.items.clear();
  world.store.fetchAnswer = Answer::kLater;
  world.store.answerDelay = Seconds{24.99};
  request(R"({"id":"zzz","marker":"mark","url":"https://e.com"})");
  EXPECT_EQ(world.run(), std::nullopt);
  EXPECT_EQ(target->url, "https://e.com");
}

}  // namespace
}  // namespace linkstamp
