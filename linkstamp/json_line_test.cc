// The line writer against JSON text written out by hand.
#include "json_line.h"

#include <gtest/gtest.h>

namespace linkstamp {
namespace {

TEST(JsonLine, TextsEscapedAsJson) {
  const struct {
    std::string_view in;
    const char* out;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a \"quote\"", R"("a \"quote\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"https://e.com/a", R"("https://e.com/a")"},  // slashes as they are
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"\xEF\xBB\xBF", "\"\xEF\xBB\xBF\""},  // a byte order mark is a character
  };
  for (const auto& c : cases) {
    JsonLine line;
    ASSERT_TRUE(line.text(c.in));
    EXPECT_EQ(line.bytes(), c.out) << ::testing::PrintToString(c.in);
  }
}

TEST(JsonLine, TextThatIsNotUtf8IsRefusedAndNotWritten) {
  const std::string_view bad[] = {
      "\x80",              // a stray continuation byte
      "caf\xC3",           // cut short
      "\xC3(",             // a missing continuation byte
      "\xC0\xAF",          // overlong '/'
      "\xC1\xBF",          // overlong
      "\xE0\x80\xAF",      // overlong, three bytes
      "\xED\xA0\x80",      // an encoded surrogate
      "\xF0\x80\x80\xAF",  // overlong, four bytes
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF5\x80\x80\x80",  // no such leading byte
      "\xFF",
  };
  for (std::string_view text : bad) {
    EXPECT_FALSE(isWellFormedUtf8(text)) << ::testing::PrintToString(text);
    JsonLine line;
    line.beginObject();
    line.key("t");
    EXPECT_FALSE(line.text(text)) << ::testing::PrintToString(text);
    EXPECT_EQ(line.bytes(), R"({"t":)");
  }
  // Their well-formed neighbours.
  for (std::string_view text : {"\xC2\x80", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(isWellFormedUtf8(text)) << ::testing::PrintToString(text);
  }
}

TEST(JsonLine, MembersAndNestedObjects) {
  JsonLine line;
  line.beginObject();
  line.key("a");
  ASSERT_TRUE(line.text("x"));
  line.key("b");
  line.integer(-9223372036854775807 - 1);
  line.key("c");
  line.beginObject();
  line.key("d");
  line.boolean(true);
  line.key("e");
  line.boolean(false);
  line.endObject();
  line.key("f");
  line.null();
  line.key("g");
  line.beginObject();
  line.endObject();
  line.key("h");
  line.integer(0);
  line.endObject();
  EXPECT_EQ(line.bytes(), R"({"a":"x","b":-9223372036854775808,"c":{"d":true,"e":false},"f":null,"g":{},"h":0})");
}

}  // namespace
}  // namespace linkstamp
