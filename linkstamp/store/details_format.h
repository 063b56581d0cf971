#pragma once
// A reminder's details read from its item file: the VTODO's own title,
// completion, due date and last change, read through the same content-line
// reader as its link (of a property given twice the first counts; a nested
// VALARM's do not count). How each is read is set out in README.md ("The
// fields").
#include <optional>
#include <string>
#include <string_view>

#include "reminder_details.h"

namespace linkstamp {

// The name a due date written in UTC ("...Z") reports as its zone.
inline constexpr std::string_view kUtcZoneName = "UTC";

// The details of the reminder whose file holds bytes, in the list listId
// titled listTitle; none when the file holds no reminder (no item, or an
// item of another kind).
std::optional<ReminderDetails> reminderDetailsIn(std::string_view bytes, std::string listId, std::string listTitle);

// The same for bytes already known to hold a reminder, as a reminder the
// store handed out holds them: the item is not checked once more, which
// would cost a read-back of many reminders as much again.
ReminderDetails reminderDetailsOfReminder(std::string_view bytes, std::string listId, std::string listTitle);

}  // namespace linkstamp
