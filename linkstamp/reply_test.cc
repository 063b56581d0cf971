#include "reply.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace linkstamp {
namespace {

TEST(Reply, CompactWithEverySlashEscaped) {
  auto reply = serializeReply("x-apple-reminder://A", "A", true, "https://e.com/a/b");
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, R"({"applied":true,"id":"x-apple-reminder:\/\/A","nativeId":"A","url":"https:\/\/e.com\/a\/b"})");
}

TEST(Reply, AnyJsonReaderGetsTheTextsBack) {
  const std::string id = "a/\"b\"\\c\n\x01\xC3\xA9";
  auto reply = serializeReply(id, "n/1", false, "");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->find('\n'), std::string::npos);
  auto parsed = nlohmann::json::parse(*reply);
  EXPECT_EQ(parsed.size(), 4u);
  EXPECT_EQ(parsed["id"], id);
  EXPECT_EQ(parsed["nativeId"], "n/1");
  EXPECT_EQ(parsed["applied"], false);
  EXPECT_EQ(parsed["url"], "");
}

TEST(Reply, TextThatIsNotUtf8CannotBeSerialised) {
  EXPECT_FALSE(serializeReply("a", "\xFF", true, "u"));
  EXPECT_FALSE(serializeReply("a", "n", true, "https://e.com/\xC3"));
}

// Against a JSON library's own writer, with its slashes escaped after: the
// same bytes for every text it writes, and none for every text it refuses.
// Random texts from a fixed seed, of every byte and of well-formed
// characters near the edges of each UTF-8 length.
TEST(Reply, WritesWhatAJsonWriterWritesForEveryText) {
  std::mt19937 random(20270104);  // NOLINT(cert-msc51-cpp): a fixed seed, so every run checks the same cases
  const std::string pieces[] = {"a",
                                "/",
                                "\"",
                                "\\",
                                "\n",
                                "\t",
                                "\b",
                                "\f",
                                "\r",
                                std::string(1, '\0'),
                                "\x1F",
                                "\x7F",
                                "\xC2\x80",
                                "\xDF\xBF",
                                "\xE0\xA0\x80",
                                "\xED\x9F\xBF",
                                "\xEF\xBF\xBF",
                                "\xF0\x90\x80\x80",
                                "\xF4\x8F\xBF\xBF",
                                "\xC3\xA9"};
  auto oracle = [](const std::string& id, bool applied, const std::string& url) -> std::optional<std::string> {
    std::string compact;
    try {
      compact = nlohmann::json{{"id", id}, {"nativeId", "n"}, {"applied", applied}, {"url", url}}.dump();
    } catch (const nlohmann::json::type_error&) {
      return std::nullopt;
    }
    std::string escaped;
    for (char c : compact) {
      if (c == '/') escaped += '\\';
      escaped += c;
    }
    return escaped;
  };
  int refused = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) {
      if (random() % 4 == 0) {
        text += static_cast<char>(random() % 256);  // any byte, ill-formed ones too
      } else {
        text += pieces[random() % std::size(pieces)];
      }
    }
    const bool applied = random() % 2 == 0;
    const std::optional<std::string> expected = oracle(text, applied, "u/" + text);
    refused += expected ? 0 : 1;
    EXPECT_EQ(serializeReply(text, "n", applied, "u/" + text), expected) << ::testing::PrintToString(text);
  }
  EXPECT_GT(refused, 100);  // the refusals were tried too
  EXPECT_LT(refused, 3900);
}

}  // namespace
}  // namespace linkstamp
