#pragma once
// A reminder's details as the members of a read-back reply:
//   "title", "completed", "completedAt", "due", "list", "modifiedAt".
// Instants are ISO 8601 in UTC ("2027-01-04T13:26:56Z"); the due date is its
// components, {"year","month","day"} with "hour", "minute" and "second"
// only when it has a time and "timeZone" only when it has one. What is not
// known is null.
#include <nlohmann/json.hpp>

#include "json_line.h"
#include "reminder_details.h"

namespace linkstamp {

// The members above as one JSON object, for a reply to add its own to. Its
// texts are dumped as given: a caller dumps them, and refuses text that is
// not UTF-8 as a reply does.
nlohmann::json detailsJson(const ReminderDetails& details);

// The same members written into line, inside an object it has begun, for
// a reply of many lines (--read). False when a text is not UTF-8.
[[nodiscard]] bool writeDetailsMembers(JsonLine& line, const ReminderDetails& details);

}  // namespace linkstamp
