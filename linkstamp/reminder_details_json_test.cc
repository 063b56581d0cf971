// The details' JSON against text written out by hand. The object's members
// are dumped in name order, which is what the text below spells.
#include "reminder_details_json.h"

#include <gtest/gtest.h>

namespace linkstamp {
namespace {

ReminderDetails base() {
  ReminderDetails details;
  details.title = "Call the bank";
  details.listId = "inbox";
  details.listTitle = "Inbox";
  return details;
}

TEST(ReminderDetailsJson, Members) {
  const struct {
    const char* what;
    ReminderDetails details;
    const char* json;
  } cases[] = {
      {"nothing known", base(),
       R"({"completed":false,"completedAt":null,"due":null,"list":{"id":"inbox","title":"Inbox"},)"
       R"("modifiedAt":null,"title":"Call the bank"})"},
      {"completed, with its instant",
       [] {
         ReminderDetails d = base();
         d.completed = true;
         d.completedAt = 1799069216;
         d.modifiedAt = 951868799;
         return d;
       }(),
       R"({"completed":true,"completedAt":"2027-01-04T13:26:56Z","due":null,"list":{"id":"inbox","title":"Inbox"},)"
       R"("modifiedAt":"2000-02-29T23:59:59Z","title":"Call the bank"})"},
      {"completed, instant not known",
       [] {
         ReminderDetails d = base();
         d.completed = true;
         return d;
       }(),
       R"({"completed":true,"completedAt":null,"due":null,"list":{"id":"inbox","title":"Inbox"},)"
       R"("modifiedAt":null,"title":"Call the bank"})"},
      {"due on a date",
       [] {
         ReminderDetails d = base();
         d.due = DueComponents{2027, 1, 5, std::nullopt, std::nullopt};
         return d;
       }(),
       R"({"completed":false,"completedAt":null,"due":{"day":5,"month":1,"year":2027},)"
       R"("list":{"id":"inbox","title":"Inbox"},"modifiedAt":null,"title":"Call the bank"})"},
      {"due at a wall-clock time",
       [] {
         ReminderDetails d = base();
         d.due = DueComponents{2027, 1, 5, TimeOfDay{9, 0, 0}, std::nullopt};
         return d;
       }(),
       R"({"completed":false,"completedAt":null,"due":{"day":5,"hour":9,"minute":0,"month":1,"second":0,)"
       R"("year":2027},"list":{"id":"inbox","title":"Inbox"},"modifiedAt":null,"title":"Call the bank"})"},
      {"due at a time in a zone",
       [] {
         ReminderDetails d = base();
         d.due = DueComponents{2027, 12, 31, TimeOfDay{23, 59, 60}, "Europe/Paris"};
         return d;
       }(),
       R"({"completed":false,"completedAt":null,"due":{"day":31,"hour":23,"minute":59,"month":12,"second":60,)"
       R"("timeZone":"Europe/Paris","year":2027},"list":{"id":"inbox","title":"Inbox"},"modifiedAt":null,)"
       R"("title":"Call the bank"})"},
      {"texts escaped as JSON",
       [] {
         ReminderDetails d;
         d.title = "a \"quote\", a \\ and a\nline, caf\xC3\xA9";
         d.listId = "";
         d.listTitle = "x\ty";
         return d;
       }(),
       R"({"completed":false,"completedAt":null,"due":null,"list":{"id":"","title":"x\ty"},"modifiedAt":null,)"
       "\"title\":\"a \\\"quote\\\", a \\\\ and a\\nline, caf\xC3\xA9\"}"},
      {"an instant no four-digit year can write",
       [] {
         ReminderDetails d = base();
         d.completed = true;
         d.completedAt = 253402300800;
         d.modifiedAt = -62135596801;
         return d;
       }(),
       R"({"completed":true,"completedAt":null,"due":null,"list":{"id":"inbox","title":"Inbox"},)"
       R"("modifiedAt":null,"title":"Call the bank"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(detailsJson(c.details).dump(), c.json);
    // The line writer gives the same members, in an order of its own.
    JsonLine line;
    line.beginObject();
    ASSERT_TRUE(writeDetailsMembers(line, c.details));
    line.endObject();
    EXPECT_EQ(nlohmann::json::parse(line.bytes()), nlohmann::json::parse(c.json));
  }
}

TEST(ReminderDetailsJson, TextThatIsNotUtf8CannotBeDumped) {
  ReminderDetails details = base();
  details.title = "caf\xC3";
  EXPECT_THROW(detailsJson(details).dump(), nlohmann::json::type_error);
  JsonLine line;
  line.beginObject();
  EXPECT_FALSE(writeDetailsMembers(line, details));
  for (auto spoil :
       {+[](ReminderDetails& d) { d.listId = "\xFF"; }, +[](ReminderDetails& d) { d.listTitle = "\xC0\xAF"; },
        +[](ReminderDetails& d) {
          d.due = DueComponents{2027, 1, 5, TimeOfDay{9, 0, 0}, std::string("Europe/\xED\xA0\x80")};
        }}) {
    ReminderDetails other = base();
    spoil(other);
    JsonLine again;
    again.beginObject();
    EXPECT_FALSE(writeDetailsMembers(again, other));
  }
}

}  // namespace
}  // namespace linkstamp
