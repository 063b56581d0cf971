#pragma once
// The details of a reminder the Linux store handed out: its file's fields
// as it was read (or last saved), and its list's title as it is now.
#include <optional>

#include "reminder_details.h"
#include "reminder_linux.h"

namespace linkstamp {

// None when the reminder's bytes hold no reminder (they always do for one
// the store handed out).
std::optional<ReminderDetails> detailsOf(const LinuxReminder& reminder);

}  // namespace linkstamp
