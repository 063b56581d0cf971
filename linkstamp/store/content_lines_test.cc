// Content lines as the format defines them, with every expectation written
// out by hand.
#include "content_lines.h"

#include <gtest/gtest.h>

namespace linkstamp::ical {
namespace {

// One file mixes CRLF, bare LF and no final break, so the offsets checked here show whether each
// line counts its own break.
TEST(ContentLines, UnfoldsAndSplitsWithEitherLineEnd) {
  const std::string bytes =
      "BEGIN:VTODO\r\n"
      "DESCRIPTION:one\r\n  two\r\n\tthree\n"  // a fold keeps what follows its one space or tab
      "summary;Language=de:x\n"
      "\r\n"
      "URL;X-A=\"a:b;c\",plain:https://e.com/ \r\n"
      "LAST:no break";
  std::vector<ContentLine> lines = contentLines(bytes);
  // Eight line feeds would be too many to count as ends: two are folds, so five breaks and the
  // unbroken tail give six lines.
  ASSERT_EQ(lines.size(), 6u);

  EXPECT_EQ(lines[0].name, "BEGIN");
  EXPECT_EQ(valueOf(bytes, lines[0]), "VTODO");
  EXPECT_EQ(lines[0].begin, 0u);
  EXPECT_EQ(lines[0].end, 13u);
  EXPECT_EQ(lines[0].lineBreak, "\r\n");

  EXPECT_EQ(lines[1].name, "DESCRIPTION");
  // The fold takes one space of the two before "two" and the tab before "three", which leaves
  // "one", " two" and "three".
  EXPECT_EQ(valueOf(bytes, lines[1]), "one twothree");
  EXPECT_EQ(lines[1].begin, 13u);
  // The raw pieces with their breaks: 17 bytes up to the first fold's line feed, then 7 and 7.
  // Offsets count the folds that the value leaves out.
  EXPECT_EQ(lines[1].end, 13u + 17 + 7 + 7);
  EXPECT_EQ(lines[1].lineBreak, "\n");

  EXPECT_EQ(lines[2].name, "summary");
  EXPECT_EQ(lines[2].head, "summary;Language=de");
  EXPECT_EQ(valueOf(bytes, lines[2]), "x");

  EXPECT_TRUE(lines[3].blank);
  EXPECT_FALSE(lines[3].wellFormed);

  // The colon and semicolon inside the quotes do not end the parameter, and the comma starts a
  // second value, so the head ends at the colon after "plain".
  EXPECT_TRUE(lines[4].wellFormed);
  EXPECT_EQ(lines[4].head, "URL;X-A=\"a:b;c\",plain");
  EXPECT_EQ(valueOf(bytes, lines[4]), "https://e.com/ ") << "never trimmed";

  EXPECT_EQ(valueOf(bytes, lines[5]), "no break");
  EXPECT_EQ(lines[5].lineBreak, "");
  EXPECT_EQ(lines[5].end, bytes.size());

  // Every byte belongs to exactly one line.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].begin, lines[i - 1].end);
}

// Read one at a time into the same object, a line keeps nothing of the one
// before it: a reader of a large file holds a single line.
TEST(ContentLines, ReadOneByOneIntoOneLine) {
  const std::string bytes = "URL;X=a:https://e.com/\r\n\r\nno colon\nUID:u";
  const struct {
    std::size_t begin, end;
    bool blank, wellFormed;
    std::string name, head, value, lineBreak;
  } expected[] = {
      {0, 24, false, true, "URL", "URL;X=a", "https://e.com/", "\r\n"},
      {24, 26, true, false, "", "", "", "\r\n"},
      {26, 35, false, false, "", "", "", "\n"},
      {35, 40, false, true, "UID", "UID", "u", ""},
  };
  // Declared outside the loop on purpose: the blank second row would still show "URL;X=a" as its
  // head if readContentLine did not reset the object first.
  ContentLine line;
  std::size_t at = 0;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.begin);
    // readContentLine needs an offset below the size, so the test stops here rather than read past
    // the end.
    ASSERT_LT(at, bytes.size());
    at = readContentLine(bytes, at, line);
    EXPECT_EQ(at, e.end);
    EXPECT_EQ(line.begin, e.begin);
    EXPECT_EQ(line.end, e.end);
    EXPECT_EQ(line.blank, e.blank);
    EXPECT_EQ(line.wellFormed, e.wellFormed);
    EXPECT_EQ(line.name, e.name);
    EXPECT_EQ(line.head, e.head);
    EXPECT_EQ(valueOf(bytes, line), e.value);
    EXPECT_EQ(line.lineBreak, e.lineBreak);
  }
  EXPECT_EQ(at, bytes.size());
}

// The rejected rows each stop readHead at a different point. An open quote runs through the colon
// to the end of the line, and after a closing quote only a comma, semicolon or colon may follow.
// The leading space in " UID:v" is no fold, since no line feed comes before it, so the name is
// empty.
TEST(ContentLines, TellsMalformedLines) {
  const struct {
    std::string text;
    bool wellFormed;
    std::string value;
  } cases[] = {
      {"UID:a", true, "a"},
      {"UID: a", true, " a"},
      {"X-Y-1:v", true, "v"},
      {"UID;X=:v", true, "v"},
      {"UID;X=a,\"b\":v", true, "v"},
      {"UID;X=\"a\":\"v\"", true, "\"v\""},
      {"UID:", true, ""},
      {"no colon", false, ""},
      {":value", false, ""},
      {"UI D:v", false, ""},
      {"UID;X:v", false, ""},
      {"UID;=a:v", false, ""},
      {"UID;X=\"open:v", false, ""},
      {"UID;X=a\"b:v", false, ""},
      {"UID;X=\"a\"b:v", false, ""},
      {" UID:v", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string bytes = c.text + "\r\n";
    std::vector<ContentLine> lines = contentLines(bytes);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].wellFormed, c.wellFormed);
    EXPECT_EQ(valueOf(bytes, lines[0]), c.value);
  }
}

TEST(ContentLines, UnfoldTakesOutExactlyTheFolds) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"ab\r\n cd", "abcd"},     {"ab\n\tcd", "abcd"},          {"ab\r\n  cd", "ab cd"}, {"ab\r\ncd", "ab\r\ncd"},
      {"ab\r\r\n cd", "ab\rcd"}, {"\xC3\r\n \xA9", "\xC3\xA9"},  // even inside a UTF-8 sequence
      {"ab\n", "ab\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unfold(c.in), c.out) << c.in;
    // Taking out a fold always shortens the text, so a changed output means there was one.
    // couldMatch relies on this agreement when it searches the raw bytes without unfolding them.
    EXPECT_EQ(hasFold(c.in), c.in != c.out) << c.in;
  }
}

// Escapes are read left to right in pairs: in "\\n" the first backslash uses up the second, so the
// "n" stays a letter. A backslash at the very end has no partner and is kept.
TEST(ContentLines, UnescapesTextValues) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\\nb\\Nc", "a\nb\nc"},
      {"a\\,b\\;c", "a,b;c"},
      {"back\\\\slash", "back\\slash"},
      {"\\\\n", "\\n"},
      {"keep\\x", "keep\\x"},
      {"end\\", "end\\"},
      {" lead", " lead"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unescapeText(c.in), c.out) << c.in;
}

// Only the first argument is raised to upper case, so the constant goes second. Lengths are
// compared first, so a prefix never matches.
TEST(ContentLines, NamesCompareWithoutCase) {
  EXPECT_TRUE(sameName("url", "URL"));
  EXPECT_TRUE(sameName("Url", "URL"));
  EXPECT_FALSE(sameName("URLS", "URL"));
  EXPECT_FALSE(sameName("UR", "URL"));
}

TEST(ContentLines, FoldsAtSeventyFiveOctets) {
  const std::string a75(75, 'a');
  const std::string b74(74, 'b');
  EXPECT_EQ(fold("URL:x", "\r\n"), "URL:x\r\n");
  EXPECT_EQ(fold(a75, "\n"), a75 + "\n");
  // The space that opens a continued line counts towards its 75 octets, so 74 of "b" fill the
  // second line and "c" needs a third.
  EXPECT_EQ(fold(a75 + b74 + "c", "\r\n"), a75 + "\r\n " + b74 + "\r\n c\r\n");
  // A two-byte character that would straddle the limit moves to the next line.
  const std::string a74(74, 'a');
  // 74 octets and a width of 2 make 76, so the break comes before the lead byte.
  EXPECT_EQ(fold(a74 + "\xC3\xA9", "\r\n"), a74 + "\r\n \xC3\xA9\r\n");
}

}  // namespace
}  // namespace linkstamp::ical
