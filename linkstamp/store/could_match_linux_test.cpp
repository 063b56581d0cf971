// The raw-bytes test that lets a search skip files: it may say "could" too
// often, never too rarely. Checked on cases that hide the text in the raw
// bytes, and on many generated files against the reader and the matcher.
#include "could_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "item_format.h"
#include "resolve.h"
#include "text_equality_linux.h"

namespace linkstamp {
namespace {

std::string todo(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\n" + body + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

TEST(CouldMatch, NeverSkipsAFileThatHidesTheText) {
  const struct {
    const char* what;
    std::string identifier;
    std::string bytes;
    std::string rawId;
    std::string marker;
  } cases[] = {
      {"marker in plain sight", "f", todo("DESCRIPTION:x\\nMARK\r\n"), "", "MARK"},
      {"marker split by a fold", "f", todo("DESCRIPTION:MA\r\n RK\r\n"), "", "MARK"},
      {"marker split by a bare-LF fold with a tab", "f", todo("DESCRIPTION:MA\n\tRK\n"), "", "MARK"},
      {"UID split by a fold", "f", todo("UID:ui\r\n d-1\r\n"), "uid-1", ""},
      {"marker with an escaped comma", "f", todo("DESCRIPTION:a\\,b\r\n"), "", "a,b"},
      {"marker with a semicolon", "f", todo("DESCRIPTION:a\\;b\r\n"), "", "a;b"},
      {"marker with a backslash", "f", todo("DESCRIPTION:a\\\\b\r\n"), "", "a\\b"},
      {"identifier is the file's name", "uid-1", todo(""), "uid-1", ""},
      {"non-ASCII file name", "caf\xC3\xA9", todo(""), "cafe", ""},
      {"KELVIN SIGN stands for K", "f", todo("DESCRIPTION:\xE2\x84\xAA\r\n"), "", "K"},
      {"GREEK QUESTION MARK stands for ;", "f", todo("DESCRIPTION:\xCD\xBE\r\n"), "", ";"},
      {"non-ASCII marker in another form", "f", todo("DESCRIPTION:cafe\xCC\x81\r\n"), "", "caf\xC3\xA9"},
      {"tab in the marker", "f", todo("DESCRIPTION:a\tb\r\n"), "", "a\tb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(couldMatch(c.identifier, c.bytes, SearchHint{c.rawId, c.marker}));
  }
}

TEST(CouldMatch, SkipsPlainFilesWithoutTheText) {
  const std::string bytes = todo("UID:uid-2\r\nDESCRIPTION:first\\nsecond\\, third\r\n folded\r\n");
  EXPECT_FALSE(couldMatch("f", bytes, SearchHint{"uid-1", "MARK"}));
  EXPECT_FALSE(couldMatch("f", bytes, SearchHint{"", ""})) << "an empty text looks for nothing";
  EXPECT_FALSE(couldMatch("f", bytes, SearchHint{"", "secondfolded"}));
  EXPECT_TRUE(couldMatch("f", bytes, SearchHint{"", "thirdfolded"}));
  EXPECT_TRUE(couldMatch("f", bytes, SearchHint{"uid-2", ""}));
}

// A reminder made of what the reader hands out.
class ReadReminder final : public Reminder {
 public:
  ReadReminder(std::string identifier, std::string bytes, ItemFields fields)
      : identifier_(std::move(identifier)), bytes_(std::move(bytes)), fields_(std::move(fields)) {}
  std::string calendarItemIdentifier() const override { return identifier_; }
  std::optional<std::string> calendarItemExternalIdentifier() const override { return fields_.uid; }
  std::optional<std::string> notes() const override { return notesIn(bytes_, fields_); }
  std::optional<std::string> URL() const override { return fields_.url; }
  void setURL(const Link&) override {}
  void clearURL() override {}
  std::string calendarIdentifier() const override { return "list"; }

 private:
  std::string identifier_;
  std::string bytes_;
  ItemFields fields_;
};

TEST(CouldMatch, AgreesWithTheMatcherOnGeneratedFiles) {
  const std::vector<std::string> pieces = {
      "MARK",  "MA", "RK", "K", "\xE2\x84\xAA", "caf\xC3\xA9", "cafe\xCC\x81", "\\,", "\\;", "\\\\", "\\n", "\\N", " ",
      "uid-1", "a",  "b",  ",", "\xE2\x80\xA8", "\r",
  };
  const std::vector<std::string> needles = {"",    "MARK",        "K",    "MARKK", "caf\xC3\xA9", "cafe\xCC\x81",
                                            "a,b", "a;b",         "a\\b", " MARK", "uid-1",       "a",
                                            "ab",  "Kcaf\xC3\xA9"};
  const std::vector<std::string> names = {"f", "uid-1", "K", "caf\xC3\xA9"};
  IcuTextEquality text;
  std::mt19937 random(7);  // NOLINT(cert-msc51-cpp): a fixed seed, so every run checks the same files
  auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  int matched = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string uid, notes;
    for (std::size_t i = below(3); i > 0; --i) uid += pieces[below(pieces.size())];
    for (std::size_t i = below(6); i > 0; --i) notes += pieces[below(pieces.size())];
    // Folds anywhere in the values, even inside a character or an escape,
    // taken from the back so that none lands inside another.
    auto foldSomewhere = [&](std::string value) {
      std::vector<std::size_t> places;
      for (std::size_t i = below(3); i > 0; --i) places.push_back(below(value.size() + 1));
      std::sort(places.rbegin(), places.rend());
      for (std::size_t at : places) value.insert(at, below(2) ? "\r\n " : "\n\t");
      return value;
    };
    std::string bytes = todo("UID:" + foldSomewhere(uid) + "\r\nDESCRIPTION:" + foldSomewhere(notes) + "\r\n");
    const std::string& name = names[below(names.size())];
    SearchHint hint{needles[below(needles.size())], needles[below(needles.size())]};
    std::optional<ItemFields> fields = parseItem(bytes);
    if (!fields) continue;
    ReminderList one{std::make_shared<ReadReminder>(name, bytes, *fields)};
    if (firstMatch(one, hint.rawId, hint.marker, text) == nullptr) continue;
    ++matched;
    EXPECT_TRUE(couldMatch(name, bytes, hint))
        << "skipped a match: rawId \"" << hint.rawId << "\" marker \"" << hint.marker << "\" in " << name << ":\n"
        << bytes;
  }
  EXPECT_GT(matched, 200) << "the generator should reach matches often";
}

// Many searches at once: a file passes when any of them could match it.
TEST(SearchTexts, ManyHintsSkipOnlyWhatNoneOfThemCouldMatch) {
  std::vector<SearchHint> hints;
  hints.reserve(32);
  for (int i = 0; i < 30; ++i) hints.push_back({"uid-" + std::to_string(i), "mark-" + std::to_string(i)});
  hints.push_back({"", ""});
  const SearchTexts texts(hints);
  const struct {
    const char* what;
    std::string identifier;
    std::string bytes;
    bool could;
  } cases[] = {
      {"one marker among many", "f", todo("DESCRIPTION:x\\nmark-29\r\n"), true},
      {"one UID among many", "f", todo("UID:uid-17\r\n"), true},
      {"split by a fold", "f", todo("DESCRIPTION:mar\r\n k-3\r\n"), true},
      {"named by its file", "uid-4", todo(""), true},
      {"non-ASCII", "f", todo("DESCRIPTION:\xE2\x84\xAA\r\n"), true},
      {"none of them", "f", todo("UID:uid-x\r\nDESCRIPTION:mark-x\\nmark\r\n"), false},
      {"a near miss", "uid-", todo("DESCRIPTION:ark-1 uid-\r\n"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(texts.couldMatch(c.identifier, c.bytes), c.could) << c.what;
  EXPECT_FALSE(SearchTexts({{"", ""}, {"", ""}}).couldMatch("f", todo("DESCRIPTION:\r\n")));
  // One hint that could hide in another form makes every file a candidate.
  hints.push_back({"", "a,b"});
  EXPECT_TRUE(SearchTexts(hints).couldMatch("f", todo("DESCRIPTION:nothing\r\n")));
}

// Draws from a fixed seed, so every run checks the same files.
class Draws {
 public:
  explicit Draws(unsigned seed) : random_(seed) {}
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  const std::string& oneOf(const std::vector<std::string>& from) { return from[below(from.size())]; }
  // Up to most - 1 pieces end to end.
  std::string joined(const std::vector<std::string>& pieces, std::size_t most) {
    std::string text;
    for (std::size_t i = below(most); i > 0; --i) text += oneOf(pieces);
    return text;
  }

 private:
  std::mt19937 random_;
};

TEST(SearchTexts, ManyHintsNeverSkipAMatchOfAnyOfThem) {
  const std::vector<std::string> pieces = {"MARK", "MA",    "RK", "K", "\xE2\x84\xAA", "caf\xC3\xA9", "\\,", "\\n",
                                           " ",    "uid-1", "a",  "b", "m-1",          "m-2",         "m-3"};
  const std::vector<std::string> needles = {"",   "MARK", "K",   "MARKK", "caf\xC3\xA9", "a,b", "uid-1", "a",
                                            "ab", "m-1",  "m-2", "m-3",   "m-4",         "m-5", "bm-1"};
  const std::vector<std::string> names = {"f", "uid-1", "K", "m-2"};
  IcuTextEquality text;
  Draws draw(9);
  int matched = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string bytes =
        todo("UID:" + draw.joined(pieces, 3) + "\r\nDESCRIPTION:" + draw.joined(pieces, 6) + "\r\n");
    const std::string& name = draw.oneOf(names);
    std::vector<SearchHint> hints(draw.below(12) + 1);
    for (SearchHint& hint : hints) hint = {draw.oneOf(needles), draw.oneOf(needles)};
    std::optional<ItemFields> fields = parseItem(bytes);
    if (!fields) continue;
    ReminderList one{std::make_shared<ReadReminder>(name, bytes, *fields)};
    const bool someMatch = std::any_of(hints.begin(), hints.end(), [&](const SearchHint& hint) {
      return firstMatch(one, hint.rawId, hint.marker, text) != nullptr;
    });
    if (!someMatch) continue;
    ++matched;
    EXPECT_TRUE(SearchTexts(hints).couldMatch(name, bytes)) << "skipped a match in " << name << ":\n" << bytes;
  }
  EXPECT_GT(matched, 500) << "the generator should reach matches often";
}

}  // namespace
}  // namespace linkstamp
