#include "search_pass.h"

#include <gtest/gtest.h>

#include <random>

#include "fake_platform.h"

namespace linkstamp {
namespace {

using testing::FakeReminder;
using testing::FakeTextEquality;

std::shared_ptr<FakeReminder> reminder(std::string list, std::string id, std::optional<std::string> external,
                                       std::optional<std::string> notes) {
  auto r = std::make_shared<FakeReminder>();
  r->list = std::move(list);
  r->identifier = std::move(id);
  r->external = std::move(external);
  r->notesText = std::move(notes);
  return r;
}

// The rule written out the slow way, one query and one reminder at a time,
// with its own line splitting.
std::shared_ptr<Reminder> expectedMatch(const ReminderList& reminders, const SearchQuery& query,
                                        const TextEquality& text) {
  auto hasLine = [&](const std::string& notes) {
    const std::string breaks[] = {"\n", "\v", "\f", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    std::size_t start = 0;
    for (std::size_t at = 0; at <= notes.size(); ++at) {
      std::size_t width = at == notes.size() ? 1 : 0;
      for (const std::string& b : breaks) {
        if (notes.compare(at, b.size(), b) == 0) width = b.size();
      }
      if (width == 0) continue;
      if (text.equal(notes.substr(start, at - start), query.marker)) return true;
      start = at + width;
      at += width - 1;
    }
    return false;
  };
  for (const auto& r : reminders) {
    if (query.calendarIdentifier && r->calendarIdentifier() != *query.calendarIdentifier) continue;
    const bool byId =
        !query.rawId.empty() &&
        (text.equal(r->calendarItemIdentifier(), query.rawId) ||
         (r->calendarItemExternalIdentifier() && text.equal(*r->calendarItemExternalIdentifier(), query.rawId)));
    if (byId || (!query.marker.empty() && hasLine(r->notes().value_or("")))) return r;
  }
  return nullptr;
}

TEST(FirstMatches, EachQueryGetsItsOwnFirstMatch) {
  FakeTextEquality text;
  auto a = reminder("L", "A", std::nullopt, "x\nmark");
  auto b = reminder("L", "RAW", std::nullopt, "other");
  auto c = reminder("M", "C", "RAW", "mark");
  const ReminderList all = {a, b, c};
  const std::vector<SearchQuery> queries = {
      {"RAW", "mark", std::nullopt},  // a comes first, by its marker
      {"RAW", "", std::nullopt},      // b, by identifier
      {"nothing", "other", std::nullopt},
      {"RAW", "mark", "M"},  // kept to M: c, by its UID
      {"", "", std::nullopt},
      {"nothing", "nothing", std::nullopt},
      {"RAW", "", "M"},
  };
  const std::vector<std::shared_ptr<Reminder>> expected = {a, b, b, c, nullptr, nullptr, c};
  EXPECT_EQ(firstMatches(all, queries, text), expected);
}

// A reminder that counts how often its texts are read.
class CountingReminder final : public Reminder {
 public:
  explicit CountingReminder(std::string notes) : notes_(std::move(notes)) {}
  mutable int reads = 0;
  std::string calendarItemIdentifier() const override { return ++reads, "id"; }
  std::optional<std::string> calendarItemExternalIdentifier() const override { return ++reads, std::nullopt; }
  std::optional<std::string> notes() const override { return ++reads, notes_; }
  std::optional<std::string> URL() const override { return std::nullopt; }
  void setURL(const Link&) override {}
  void clearURL() override {}
  std::string calendarIdentifier() const override { return ++reads, "L"; }

 private:
  std::string notes_;
};

TEST(FirstMatches, ReadsEachReminderOnceWhateverTheNumberOfQueries) {
  FakeTextEquality text;
  ReminderList reminders;
  std::vector<std::shared_ptr<CountingReminder>> counted;
  for (int i = 0; i < 50; ++i) {
    counted.push_back(std::make_shared<CountingReminder>("note\nmarker-" + std::to_string(i)));
    reminders.push_back(counted.back());
  }
  std::vector<SearchQuery> queries;
  queries.reserve(100);
  for (int i = 0; i < 100; ++i)
    queries.push_back({"missing-" + std::to_string(i), "marker-" + std::to_string(i % 60), "L"});
  auto matches = firstMatches(reminders, queries, text);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(matches[i], i % 60 < 50 ? reminders[i % 60] : nullptr) << i;
  }
  // Identifier, external identifier, notes and, for the matched, the list.
  for (const auto& r : counted) EXPECT_LE(r->reads, 4);
}

TEST(FirstMatches, AgreesWithTheRuleQueryByQuery) {
  const std::vector<std::string> texts = {"", "a", "b", "mark", "caf\xC3\xA9", "cafe\xCC\x81", "A", "x-1"};
  const std::vector<std::string> breaks = {"\n", "\r\n", "\xE2\x80\xA8", "\xC2\x85"};
  const std::vector<std::string> lists = {"L", "M"};
  FakeTextEquality text;
  std::mt19937 random(11);  // NOLINT(cert-msc51-cpp): a fixed seed, so every run checks the same cases
  auto pick = [&](const auto& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  for (int round = 0; round < 300; ++round) {
    ReminderList reminders;
    for (int i = std::uniform_int_distribution<int>(0, 8)(random); i > 0; --i) {
      std::optional<std::string> notes;
      if (random() % 4 != 0) {
        notes = pick(texts);
        for (int lines = static_cast<int>(random() % 3); lines > 0; --lines) *notes += pick(breaks) + pick(texts);
      }
      reminders.push_back(
          reminder(pick(lists), pick(texts), random() % 2 ? std::optional(pick(texts)) : std::nullopt, notes));
    }
    std::vector<SearchQuery> queries;
    for (int i = std::uniform_int_distribution<int>(1, 6)(random); i > 0; --i) {
      queries.push_back({pick(texts), pick(texts), random() % 2 ? std::optional(pick(lists)) : std::nullopt});
    }
    auto matches = firstMatches(reminders, queries, text);
    ASSERT_EQ(matches.size(), queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
      EXPECT_EQ(matches[i], expectedMatch(reminders, queries[i], text))
          << "round " << round << " query " << i << ": \"" << queries[i].rawId << "\" / \"" << queries[i].marker
          << "\"";
    }
  }
}

// Keys texts as the fake does, and notes the longest text it was asked to key.
class KeyWatchingEquality final : public TextEquality {
 public:
  bool equal(std::string_view a, std::string_view b) const override { return text_.equal(a, b); }
  std::string canonicalKey(std::string_view t) const override {
    longest = std::max(longest, t.size());
    return text_.canonicalKey(t);
  }
  mutable std::size_t longest = 0;

 private:
  FakeTextEquality text_;
};

// A note line far longer than any marker cannot equal one, and is not keyed
// (a copy of it, however long); a line that shrinks in its key still matches.
TEST(FirstMatches, ALineFarLongerThanEveryMarkerIsNotKeyed) {
  KeyWatchingEquality text;
  std::string notes(1 << 20, 'm');
  notes.append("\nother");
  auto longLine = reminder("L", "A", std::nullopt, notes);
  // The fake composes "e" and a combining acute (3 bytes) into one 2-byte
  // character: these lines key to the marker "caf\xC3\xA9" and are longer.
  auto decomposed = reminder("L", "B", std::nullopt, "x\ncafe\xCC\x81");
  const ReminderList all = {longLine, decomposed};
  const std::vector<SearchQuery> queries = {{"", "caf\xC3\xA9", std::nullopt}, {"", "other", std::nullopt}};
  const std::vector<std::shared_ptr<Reminder>> expected = {decomposed, longLine};
  EXPECT_EQ(firstMatches(all, queries, text), expected);
  EXPECT_LT(text.longest, std::size_t{100});
}

}  // namespace
}  // namespace linkstamp
