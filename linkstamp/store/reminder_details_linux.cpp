#include "reminder_details_linux.h"

#include "details_format.h"
#include "list_title_linux.h"
#include "store_layout_linux.h"

namespace linkstamp {

namespace {

// The list is reached as a fetch reaches it, never through a link; one that
// is gone since keeps its name as its title.
std::string titleNow(const StoreRoot& root, const std::string& list) {
  std::string title = list;
  if (UniqueFd rootFd = layout::openRoot(root.path)) {
    if (UniqueFd listFd = layout::openList(rootFd.get(), list)) title = listTitle(listFd.get(), list);
  }
  return title;
}

}  // namespace

std::optional<ReminderDetails> detailsOf(const LinuxReminder& reminder) {
  return reminderDetailsIn(reminder.bytes(), reminder.list(), titleNow(*reminder.root(), reminder.list()));
}

std::optional<ReminderDetails> LinuxReminder::details() const {
  const std::string title = root_->titles->titleOf(list_, [this] { return titleNow(*root_, list_); });
  // Its bytes were read as a reminder (or saved as one) before it was
  // handed out.
  return reminderDetailsOfReminder(bytes_, list_, title);
}

}  // namespace linkstamp
