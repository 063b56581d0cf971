#include "shared_reminders.h"

#include <map>
#include <memory>

namespace linkstamp {

ReminderKey keyOf(const Reminder& reminder) {
  return {reminder.calendarIdentifier(), reminder.calendarItemIdentifier()};
}

void shareReminders(const std::vector<Run*>& runs) {
  std::map<ReminderKey, std::shared_ptr<Reminder>> seen;
  for (Run* run : runs) {
    if (run->reminder) run->reminder = seen.try_emplace(keyOf(*run->reminder), run->reminder).first->second;
  }
}

}  // namespace linkstamp
