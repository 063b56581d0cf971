#include "reply.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace linkstamp
