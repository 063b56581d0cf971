#include "request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace linkstamp {
namespace {

struct Refused {
  const char* name;
  std::string bytes;
};

// A request that decodes, and the byte JSON never allows unescaped.
const std::string kValid = R"({"id":"a","marker":"m","url":"u"})";
const std::string kNul(1, '\0');

class RequestRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(RequestRefused, DoesNotDecode) { EXPECT_FALSE(decodeRequest(GetParam().bytes).has_value()); }

INSTANTIATE_TEST_SUITE_P(
    Table, RequestRefused,
    ::testing::Values(
        Refused{"Empty", ""}, Refused{"Whitespace", "  \n"}, Refused{"NotJson", "id=1"},
        Refused{"Truncated", R"({"id":"a","marker":"m","url":"u")"},
        Refused{"TopLevelArray", R"([{"id":"a","marker":"m","url":"u"}])"}, Refused{"TopLevelString", R"("x")"},
        Refused{"TopLevelNumber", "42"}, Refused{"TopLevelTrue", "true"}, Refused{"TopLevelNull", "null"},
        Refused{"MissingId", R"({"marker":"m","url":"u"})"}, Refused{"MissingMarker", R"({"id":"a","url":"u"})"},
        Refused{"MissingUrl", R"({"id":"a","marker":"m"})"},
        Refused{"NullMarker", R"({"id":"a","marker":null,"url":"u"})"},
        Refused{"NumericId", R"({"id":42,"marker":"m","url":"u"})"},
        Refused{"ObjectUrl", R"({"id":"a","marker":"m","url":{}})"},
        Refused{"BooleanNativeId", R"({"id":"a","marker":"m","url":"u","nativeId":true})"},
        Refused{"NumericListId", R"({"id":"a","marker":"m","url":"u","listId":7})"},
        Refused{"ArrayPreviousUrl", R"({"id":"a","marker":"m","url":"u","previousUrl":["u"]})"},
        Refused{"CapitalId", R"({"ID":"a","marker":"m","url":"u"})"},
        Refused{"TrailingGarbage", R"({"id":"a","marker":"m","url":"u"} x)"},
        Refused{"TwoObjects", R"({"id":"a","marker":"m","url":"u"}{})"},
        Refused{"DuplicateId", R"({"id":"a","id":"b","marker":"m","url":"u"})"},
        Refused{"DuplicateOptional", R"({"id":"a","marker":"m","url":"u","nativeId":"1","nativeId":null})"},
        Refused{"InvalidUtf8", "{\"id\":\"\xFF\",\"marker\":\"m\",\"url\":\"u\"}"},
        Refused{"LoneSurrogateEscape", R"({"id":"\ud800","marker":"m","url":"u"})"},
        Refused{"Utf16WithBom", std::string("\xFF\xFE{\0\"\0}\0", 8)},
        Refused{"Utf16WithoutBom", std::string("{\0}\0", 4)},
        // JSON allows a NUL nowhere unescaped: not before the value, not in
        // a string, and not after it, where it would hide what follows.
        Refused{"NulBefore", kNul + kValid},
        Refused{"NulInString", R"({"id":"a)" + kNul + R"(b","marker":"m","url":"u"})"},
        Refused{"NulAfter", kValid + kNul}, Refused{"NulThenJunk", kValid + kNul + " junk"},
        Refused{"NulThenAnotherRequest", kValid + kNul + R"({"id":"b","marker":"m","url":"u"})"},
        Refused{"WhitespaceThenNul", kValid + " \n" + kNul}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Request, RequiredMembersAloneLeaveOptionalsAbsent) {
  auto input = decodeRequest(R"({"id":"x-apple-reminder://A","marker":"m","url":"https://e.com/"})");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->id, "x-apple-reminder://A");
  EXPECT_EQ(input->marker, "m");
  EXPECT_EQ(input->url, "https://e.com/");
  EXPECT_FALSE(input->listId);
  EXPECT_FALSE(input->previousUrl);
  EXPECT_FALSE(input->nativeId);
}

TEST(Request, NullOptionalsAreAbsentAndEmptyTextsAreValues) {
  auto nulls = decodeRequest(R"({"id":"a","marker":"m","url":"u","listId":null,"previousUrl":null,"nativeId":null})");
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->listId || nulls->previousUrl || nulls->nativeId);

  auto empties = decodeRequest(R"({"id":"","marker":"","url":"","listId":"","previousUrl":"","nativeId":""})");
  ASSERT_TRUE(empties);
  EXPECT_EQ(empties->listId, "");
  EXPECT_EQ(empties->previousUrl, "");
  EXPECT_EQ(empties->nativeId, "");
  EXPECT_EQ(empties->url, "");
}

TEST(Request, TextsAreTakenAsTheEscapesGiveThem) {
  auto input = decodeRequest(R"({"id":" A\u00e9\n","marker":"\t m ","url":"https:\/\/e.com\/p","extra":[1,{"id":5}]})");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->id, " A\xC3\xA9\n");
  EXPECT_EQ(input->marker, "\t m ");
  EXPECT_EQ(input->url, "https://e.com/p");
}

TEST(Request, UnknownMembersAreIgnoredEvenWhenRepeated) {
  auto input = decodeRequest(R"({"title":1,"title":"x","id":"a","marker":"m","url":"u","Id":false})");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->id, "a");
}

TEST(Request, NestedMemberNamesDoNotCountAsDuplicates) {
  auto input = decodeRequest(R"({"id":"a","marker":"m","url":"u","extra":{"id":"b","url":"c"}})");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->id, "a");
  EXPECT_EQ(input->url, "u");
}

TEST(Request, WhitespaceAroundTheValueIsAllowed) {
  for (const std::string& bytes : {" \t\r\n" + kValid, kValid + " \t\r\n", "\xEF\xBB\xBF " + kValid + "\n"}) {
    auto input = decodeRequest(bytes);
    ASSERT_TRUE(input) << bytes;
    EXPECT_EQ(input->id, "a");
  }
}

TEST(Request, LeadingUtf8ByteOrderMarkIsAllowed) {
  auto input = decodeRequest("\xEF\xBB\xBF{\"id\":\"a\",\"marker\":\"m\",\"url\":\"u\"}");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->id, "a");
}

// Against the rule worked out over a parsed JSON value, for random objects
// of the six members and others, given once or twice, holding every kind of
// value, nested or not, at times cut short or followed by something.
TEST(Request, DecodesAsTheRuleOverAParsedValueSays) {
  using nlohmann::json;
  const std::vector<std::string> names = {"id", "listId", "marker", "url", "previousUrl", "nativeId", "other", "ID"};
  const std::vector<std::string> values = {R"("a")",
                                           R"("")",
                                           R"("a\/b\u00e9")",
                                           "null",
                                           "1",
                                           "-2.5",
                                           "true",
                                           "{}",
                                           "[]",
                                           R"({"id":"x","url":1})",
                                           R"(["id",{"id":null}])"};
  auto oracle = [&](const std::string& bytes) -> std::optional<Input> {
    json object = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    // A parsed object keeps one value per name; a name of the six given
    // twice is told apart by the generator, which knows what it wrote.
    Input input;
    auto text = [&](const char* name, bool required) -> std::optional<std::optional<std::string>> {
      auto it = object.find(name);
      if (it == object.end() || it->is_null()) {
        if (required) return std::nullopt;
        return std::optional<std::string>();
      }
      if (!it->is_string()) return std::nullopt;
      return std::optional<std::string>(it->get<std::string>());
    };
    auto id = text("id", true), marker = text("marker", true), url = text("url", true);
    auto listId = text("listId", false), previousUrl = text("previousUrl", false), nativeId = text("nativeId", false);
    if (!id || !marker || !url || !listId || !previousUrl || !nativeId) return std::nullopt;
    input.id = **id;
    input.marker = **marker;
    input.url = **url;
    input.listId = *listId;
    input.previousUrl = *previousUrl;
    input.nativeId = *nativeId;
    return input;
  };
  std::mt19937 random(7);  // NOLINT(cert-msc51-cpp): a fixed seed, so every run checks the same cases
  int decoded = 0;
  for (int round = 0; round < 3000; ++round) {
    // The required three most of the time, mostly as strings, among others.
    std::vector<std::pair<std::string, std::string>> members;
    for (const char* name : {"id", "marker", "url"}) {
      if (random() % 10 != 0)
        members.emplace_back(name, random() % 5 != 0 ? R"("t")" : values[random() % values.size()]);
    }
    for (int n = static_cast<int>(random() % 4); n > 0; --n) {
      members.emplace_back(names[random() % names.size()], values[random() % values.size()]);
    }
    std::shuffle(members.begin(), members.end(), random);
    std::string bytes = "{";
    std::vector<std::string> used;
    bool twice = false;
    for (const auto& [name, value] : members) {
      const bool ours = name != "other" && name != "ID";
      if (ours && std::find(used.begin(), used.end(), name) != used.end()) twice = true;
      used.push_back(name);
      if (bytes.size() > 1) bytes += ",";
      bytes.append("\"").append(name).append("\":").append(value);
    }
    bytes += "}";
    if (random() % 10 == 0) bytes += " x";
    if (random() % 10 == 0) bytes.pop_back();
    const std::optional<Input> expected = twice ? std::nullopt : oracle(bytes);
    const std::optional<Input> got = decodeRequest(bytes);
    ASSERT_EQ(got.has_value(), expected.has_value()) << bytes;
    if (!got) continue;
    ++decoded;
    EXPECT_EQ(got->id, expected->id) << bytes;
    EXPECT_EQ(got->marker, expected->marker) << bytes;
    EXPECT_EQ(got->url, expected->url) << bytes;
    EXPECT_EQ(got->listId, expected->listId) << bytes;
    EXPECT_EQ(got->previousUrl, expected->previousUrl) << bytes;
    EXPECT_EQ(got->nativeId, expected->nativeId) << bytes;
  }
  EXPECT_GT(decoded, 20);  // both outcomes were tried
}

}  // namespace
}  // namespace linkstamp
