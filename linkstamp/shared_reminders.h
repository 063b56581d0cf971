#pragma once
// Requests for one reminder in a run of many share one object, so that each
// sees the link the one before it left and saves over that save, as runs
// one after the other would.
#include <string>
#include <utility>
#include <vector>

#include "platform.h"
#include "run.h"

namespace linkstamp {

// A reminder is its list and its identifier in that list.
using ReminderKey = std::pair<std::string, std::string>;

ReminderKey keyOf(const Reminder& reminder);

// Gives every run whose reminder was found the first object found for
// that reminder.
void shareReminders(const std::vector<Run*>& runs);

}  // namespace linkstamp
