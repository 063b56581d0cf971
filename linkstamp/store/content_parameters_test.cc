// Parameters read from heads that the content-line reader accepted; the
// expected names and values are written out by hand.
#include "content_parameters.h"

#include <gtest/gtest.h>

#include "content_lines.h"

namespace linkstamp::ical {
namespace {

using Values = std::vector<std::string>;

TEST(ContentParameters, FromHeads) {
  const struct {
    const char* what;
    const char* line;
    std::vector<std::pair<std::string, Values>> parameters;
  } cases[] = {
      {"none", "DUE:20270105", {}},
      {"one", "DUE;TZID=Europe/Paris:20270105T090000", {{"TZID", {"Europe/Paris"}}}},
      {"two, case kept", "due;Value=DATE;tzid=UTC:20270105", {{"Value", {"DATE"}}, {"tzid", {"UTC"}}}},
      {"quoted, holding ; : and ,", "DESCRIPTION;ALTREP=\"cid:a;b,c\":x", {{"ALTREP", {"cid:a;b,c"}}}},
      {"several values", "ATTENDEE;MEMBER=\"a\",b,\"c\":x", {{"MEMBER", {"a", "b", "c"}}}},
      {"empty value", "DUE;TZID=:20270105T090000", {{"TZID", {""}}}},
      {"given twice", "DUE;TZID=A;TZID=B:x", {{"TZID", {"A"}}, {"TZID", {"B"}}}},
      {"folded head", "DUE;TZ\r\n ID=Europe/Pa\r\n ris:20270105T090000", {{"TZID", {"Europe/Paris"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ContentLine line;
    const std::string bytes = std::string(c.line) + "\r\n";
    readContentLine(bytes, 0, line);
    ASSERT_TRUE(line.wellFormed);
    std::vector<Parameter> parameters = parametersOf(line.head);
    ASSERT_EQ(parameters.size(), c.parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      EXPECT_EQ(parameters[i].name, c.parameters[i].first);
      EXPECT_EQ(parameters[i].values, c.parameters[i].second);
    }
  }
}

TEST(ContentParameters, ValuesOfOneNameInAnyCase) {
  EXPECT_EQ(parameterValues("DUE;tzid=A;VALUE=DATE-TIME;TzId=\"B\"", "TZID"), (std::vector<Values>{{"A"}, {"B"}}));
  EXPECT_EQ(parameterValues("DUE;VALUE=DATE", "TZID"), std::vector<Values>{});
  EXPECT_EQ(parameterValues("DUE", "VALUE"), std::vector<Values>{});
}

}  // namespace
}  // namespace linkstamp::ical
