// Item files read and saved: the expected fields and the expected bytes of
// each saved file are written out here from the format, never worked out by
// the reader under test.
#include "item_format.h"

#include <gtest/gtest.h>

namespace linkstamp {
namespace {

const std::string kHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n";
const std::string kTail = "END:VCALENDAR\r\n";

std::string todo(const std::string& body) { return kHead + "BEGIN:VTODO\r\n" + body + "END:VTODO\r\n" + kTail; }

using Opt = std::optional<std::string>;

TEST(ItemFormat, ReadsFieldsExactly) {
  const struct {
    const char* what;
    std::string bytes;
    Opt uid, notes, url;
  } cases[] = {
      {"plain", todo("UID:u-1\r\nDESCRIPTION:a note\r\nURL:https://e.com/x\r\n"), "u-1", "a note", "https://e.com/x"},
      {"leading space kept", todo("DESCRIPTION: MARK\r\n"), std::nullopt, " MARK", std::nullopt},
      {"trailing space kept", todo("UID:u \r\nDESCRIPTION:MARK \r\n"), "u ", "MARK ", std::nullopt},
      {"escapes", todo("DESCRIPTION:a\\nb\\Nc\\,d\\;e\\\\f\r\n"), std::nullopt, "a\nb\nc,d;e\\f", std::nullopt},
      {"UID is text too", todo("UID:a\\,b\r\n"), "a,b", std::nullopt, std::nullopt},
      {"URL is not unescaped", todo("URL:https://e.com/a\\,b\r\n"), std::nullopt, std::nullopt, "https://e.com/a\\,b"},
      {"folded", todo("DESCRIPTION:first\r\n  second\r\n\tthird\r\nURL:https://e.c\r\n om/\r\n"), std::nullopt,
       "first secondthird", "https://e.com/"},
      {"folded inside a character", todo("DESCRIPTION:caf\xC3\r\n \xA9\r\n"), std::nullopt, "caf\xC3\xA9",
       std::nullopt},
      {"bare line feeds", "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:lf\nDESCRIPTION:one\n two\nEND:VTODO\nEND:VCALENDAR\n",
       "lf", "onetwo", std::nullopt},
      {"names in any case",
       "begin:vcalendar\r\nBegin:VTodo\r\nuid:x\r\nDescription;LANGUAGE=en:n\r\nurl:https://e.com"
       "\r\nend:vtodo\r\nEND:vcalendar\r\n",
       "x", "n", "https://e.com"},
      {"quoted parameter with a colon", todo("DESCRIPTION;ALTREP=\"cid:a;b\":note\r\n"), std::nullopt, "note",
       std::nullopt},
      {"empty values", todo("UID:\r\nDESCRIPTION:\r\nURL:\r\n"), "", "", std::nullopt},
      {"first of each counts",
       todo("UID:1\r\nUID:2\r\nDESCRIPTION:a\r\nDESCRIPTION:b\r\nURL:https://1\r\nURL:https://2\r\n"), "1", "a",
       "https://1"},
      {"an alarm's properties are not the item's",
       todo("BEGIN:VALARM\r\nDESCRIPTION:ring\r\nURL:https://alarm\r\nEND:VALARM\r\nUID:u\r\n"), "u", std::nullopt,
       std::nullopt},
      {"no final line break", kHead + "BEGIN:VTODO\r\nUID:u\r\nEND:VTODO\r\nEND:VCALENDAR", "u", std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ItemFields> fields = parseItem(c.bytes);
    ASSERT_TRUE(fields);
    EXPECT_TRUE(fields->isReminder);
    EXPECT_TRUE(fields->rewritable);
    EXPECT_EQ(fields->uid, c.uid);
    EXPECT_EQ(notesIn(c.bytes, *fields), c.notes);
    EXPECT_EQ(fields->url, c.url);
    // Taken out of the bytes, and compared where it stands, alike.
    EXPECT_EQ(urlIn(c.bytes, *fields), c.url);
    if (c.url) {
      EXPECT_TRUE(urlIs(c.bytes, *fields, *c.url));
      EXPECT_FALSE(urlIs(c.bytes, *fields, *c.url + "x"));
      EXPECT_FALSE(urlIs(c.bytes, *fields, c.url->substr(0, c.url->size() - 1)));
      EXPECT_FALSE(urlIs(c.bytes, *fields, "x" + c.url->substr(1)));
    } else {
      EXPECT_FALSE(urlIs(c.bytes, *fields, ""));
      EXPECT_FALSE(urlIs(c.bytes, *fields, "https://e.com/x"));
    }
  }
}

TEST(ItemFormat, OnlyOneCalendarWithOneItemIsAnItem) {
  const std::string tz = "BEGIN:VTIMEZONE\r\nTZID:X\r\nBEGIN:STANDARD\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  const struct {
    const char* what;
    std::string bytes;
    int expected;  // -1 no item, 0 event, 1 reminder
  } cases[] = {
      {"reminder", todo("UID:a\r\n"), 1},
      {"event", kHead + "BEGIN:VEVENT\r\nUID:e\r\nEND:VEVENT\r\n" + kTail, 0},
      {"time zone beside", kHead + tz + "BEGIN:VTODO\r\nEND:VTODO\r\n" + kTail, 1},
      {"blank line at the end", todo("") + "\r\n", 1},
      {"empty", "", -1},
      {"not iCalendar", "hello\nworld\n", -1},
      {"unterminated", kHead + "BEGIN:VTODO\r\nUID:x\r\n", -1},
      {"two calendars", todo("") + todo(""), -1},
      {"bare VTODO", "BEGIN:VTODO\r\nEND:VTODO\r\n", -1},
      {"no item", kHead + tz + kTail, -1},
      {"two reminders", kHead + "BEGIN:VTODO\r\nEND:VTODO\r\nBEGIN:VTODO\r\nEND:VTODO\r\n" + kTail, -1},
      {"reminder and event", kHead + "BEGIN:VTODO\r\nEND:VTODO\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\n" + kTail, -1},
      {"stray END", todo("END:VALARM\r\n"), -1},
      {"END of another kind", kHead + "BEGIN:VTODO\r\nEND:VEVENT\r\n" + kTail, -1},
      {"property outside", "X-A:b\r\n" + todo(""), -1},
      {"component name with a space", kHead + "BEGIN:VTODO \r\nEND:VTODO \r\n" + kTail, -1},
      {"NUL inside", todo("UID:a") + std::string(1, '\0'), -1},
      {"Latin-1 byte", todo("DESCRIPTION:caf\xE9\r\n"), -1},
      {"cut sequence", todo("URL:https://e.com/\xC3\r\n"), -1},
      {"lone continuation byte", todo("X-A:\x80\r\n"), -1},
      {"overlong form", todo("UID:\xC0\xAF\r\n"), -1},
      {"encoded surrogate", todo("UID:\xED\xA0\x80\r\n"), -1},
      {"beyond U+10FFFF", todo("UID:\xF4\x90\x80\x80\r\n"), -1},
      {"fold joining no character", todo("DESCRIPTION:\xC3\r\n x\r\n"), -1},
      {"UTF-8 outside the item too", kHead + "X-NAME:\xE2\x82\xAC\r\nBEGIN:VTODO\r\nEND:VTODO\r\n" + kTail, 1},
      {"UTF-8 split by a fold", todo("DESCRIPTION:\xE2\x82\r\n \xAC\r\n"), 1},
      {"UTF-8 split by two folds", todo("DESCRIPTION:\xE2\r\n \x82\n\t\xAC\r\n"), 1},
      {"a fold after a whole character", todo("DESCRIPTION:\xC3\xA9\r\n \xC3\xA9\r\n"), 1},
      {"a character cut by a line break", todo("X-A:\xE2\x82\r\nX-B:\xAC\r\n"), -1},
      {"a fold completing a character too soon", todo("DESCRIPTION:\xE2\r\n \x82x\r\n"), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ItemFields> fields = parseItem(c.bytes);
    EXPECT_EQ(fields ? (fields->isReminder ? 1 : 0) : -1, c.expected);
  }
}

TEST(ItemFormat, ALineThatIsNoContentLineLeavesTheFileUnsaveable) {
  const std::string bytes = todo("UID:u\r\nthis is no content line\r\nDESCRIPTION:n\r\n");
  std::optional<ItemFields> fields = parseItem(bytes);
  ASSERT_TRUE(fields);
  EXPECT_FALSE(fields->rewritable);
  EXPECT_EQ(notesIn(bytes, *fields), "n");
  EXPECT_EQ(reminderWithURL(bytes, "https://e.com/"), std::nullopt);
}

TEST(ItemFormat, SaveChangesOnlyTheLinkProperty) {
  const std::string a57(57, 'a');
  const struct {
    const char* what;
    std::string before;
    std::string url;
    std::string after;
  } cases[] = {
      {"added before END:VTODO", todo("UID:u\r\n"), "https://e.com/n", todo("UID:u\r\nURL:https://e.com/n\r\n")},
      {"added with the file's bare line feed", "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:u\nEND:VTODO\nEND:VCALENDAR\n",
       "https://e.com/n", "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:u\nURL:https://e.com/n\nEND:VTODO\nEND:VCALENDAR\n"},
      {"added after an alarm, before the item's own END",
       todo("UID:u\r\nBEGIN:VALARM\r\nTRIGGER:-PT1M\r\nEND:VALARM\r\n"), "https://e.com/n",
       todo("UID:u\r\nBEGIN:VALARM\r\nTRIGGER:-PT1M\r\nEND:VALARM\r\nURL:https://e.com/n\r\n")},
      {"replaced in place", todo("URL:https://e.com/old\r\nUID:u\r\n"), "https://e.com/n",
       todo("URL:https://e.com/n\r\nUID:u\r\n")},
      {"empty link replaced", todo("UID:u\r\nURL:\r\n"), "https://e.com/n", todo("UID:u\r\nURL:https://e.com/n\r\n")},
      {"name and parameters kept as written", todo("url;X-SOURCE=\"a:b\";VALUE=URI:https://e.com/old\r\n"),
       "https://e.com/n", todo("url;X-SOURCE=\"a:b\";VALUE=URI:https://e.com/n\r\n")},
      {"folded property replaced whole", todo("URL:https://e.com/\r\n old\r\nUID:u\r\n"), "https://e.com/n",
       todo("URL:https://e.com/n\r\nUID:u\r\n")},
      {"only the first of two", todo("URL:https://1\r\nURL:https://2\r\n"), "https://e.com/n",
       todo("URL:https://e.com/n\r\nURL:https://2\r\n")},
      {"long link folded at 75 octets", todo("UID:u\r\n"), "https://e.com/" + a57 + "bcdefghij",
       todo("UID:u\r\nURL:https://e.com/" + a57 + "\r\n bcdefghij\r\n")},
      {"link characters are not escaped", todo(""), "https://e.com/a,b;c\\d", todo("URL:https://e.com/a,b;c\\d\r\n")},
      {"everything else untouched",
       kHead +
           "CATEGORIES:a,b\r\nBEGIN:VTODO\r\nDESCRIPTION: MARK\\,\r\n x\r\nSUMMARY;LANGUAGE=de:  Ein\r\n"
           "END:VTODO\r\n" +
           kTail,
       "https://e.com/n",
       kHead +
           "CATEGORIES:a,b\r\nBEGIN:VTODO\r\nDESCRIPTION: MARK\\,\r\n x\r\nSUMMARY;LANGUAGE=de:  Ein\r\n"
           "URL:https://e.com/n\r\nEND:VTODO\r\n" +
           kTail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reminderWithURL(c.before, c.url), c.after);
  }
}

// A file of many short properties, read line by line: the link goes in
// where it belongs, found after all of them, and nothing else moves.
TEST(ItemFormat, SaveInAnItemOfManyShortProperties) {
  std::string properties;
  for (int i = 0; i < 20000; ++i) properties += "X-P-" + std::to_string(i) + ":v\r\n";
  const struct {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"a link at the end replaced", todo("UID:u\r\n" + properties + "URL:https://e.com/old\r\n"),
       todo("UID:u\r\n" + properties + "URL:https://e.com/new\r\n")},
      {"none: added before the end", todo(properties + "DESCRIPTION:n\r\n"),
       todo(properties + "DESCRIPTION:n\r\nURL:https://e.com/new\r\n")},
      {"the first of two", todo("URL:https://e.com/a\r\n" + properties + "URL:https://e.com/b\r\n"),
       todo("URL:https://e.com/new\r\n" + properties + "URL:https://e.com/b\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ItemFields fields;
    EXPECT_EQ(reminderWithURL(c.before, "https://e.com/new", &fields), c.after);
    EXPECT_EQ(fields.url, "https://e.com/new");
  }
}

TEST(ItemFormat, SaveRefusesWhatItCannotWriteFaithfully) {
  const struct {
    const char* what;
    std::string bytes;
    std::string url;
  } cases[] = {
      {"empty link", todo("UID:u\r\n"), ""},
      {"line break in the link", todo("UID:u\r\n"), "https://e.com/\r\nX-INJECTED:1"},
      {"control character in the link", todo("UID:u\r\n"), "https://e.com/\t"},
      {"an event", kHead + "BEGIN:VEVENT\r\nEND:VEVENT\r\n" + kTail, "https://e.com/"},
      {"no item", "hello", "https://e.com/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reminderWithURL(c.bytes, c.url), std::nullopt);
  }
}

}  // namespace
}  // namespace linkstamp
