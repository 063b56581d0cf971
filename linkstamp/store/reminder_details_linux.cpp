#include "reminder_details_linux.h"

#include "details_format.h"
#include "list_title_linux.h"
#include "store_layout_linux.h"

namespace linkstamp {

std::optional<ReminderDetails> detailsOf(const LinuxReminder& reminder) {
  // The list is reached as a fetch reaches it, never through a link; one
  // that is gone since keeps its name as its title.
  std::string title = reminder.list();
  if (UniqueFd root = layout::openRoot(reminder.root()->path)) {
    if (UniqueFd list = layout::openList(root.get(), reminder.list())) title = listTitle(list.get(), reminder.list());
  }
  return reminderDetailsIn(reminder.bytes(), reminder.list(), std::move(title));
}

std::optional<ReminderDetails> LinuxReminder::details() const { return detailsOf(*this); }

}  // namespace linkstamp
