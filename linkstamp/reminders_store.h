#pragma once
// What linkstamp needs from the user's reminders store: exactly the handful of
// operations it calls, named as the platform names them. Texts are UTF-8.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link.h"
#include "reminder_details.h"

namespace linkstamp {

class Reminder;

// An item of the store: a reminder or an item of another kind (an event).
class CalendarItem {
 public:
  virtual ~CalendarItem() = default;
  // This item as a reminder, or null when it is of another kind.
  virtual Reminder* asReminder() = 0;
};

class Reminder : public CalendarItem {
 public:
  Reminder* asReminder() final { return this; }
  virtual std::string calendarItemIdentifier() const = 0;
  virtual std::optional<std::string> calendarItemExternalIdentifier() const = 0;
  virtual std::optional<std::string> notes() const = 0;
  // The link's absolute string, or none when the reminder carries no link.
  virtual std::optional<std::string> URL() const = 0;
  // Changes this object only; the store keeps it after saveReminder.
  virtual void setURL(const Link& link) = 0;
  // Takes the link off this object only (EventKit: URL = nil); saved, as a
  // new link is, by saveReminder with commit.
  virtual void clearURL() = 0;
  // Drops the changes made to this object since it was loaded or saved
  // (EventKit's rollback: "unload dirty state only"). A change whose save
  // failed stays pending on the object, and EventKit's next commit, of any
  // save, would write it. A store that writes only the reminder it saves
  // has nothing pending and need do nothing.
  virtual void rollback() {}
  // The calendarIdentifier of the list that holds it.
  virtual std::string calendarIdentifier() const = 0;
  // What a read-back tells of it: its title, completion, due date, list and
  // last change, as loaded. None when the store cannot tell (a store that
  // keeps no such fields).
  virtual std::optional<ReminderDetails> details() const { return std::nullopt; }
};

// A reminders list.
class Calendar {
 public:
  virtual ~Calendar() = default;
  virtual std::string calendarIdentifier() const = 0;
};

// Opaque: built by the store, handed back to it for a fetch.
class Predicate {
 public:
  virtual ~Predicate() = default;
};

// Opaque: names a fetch in flight, for cancelFetchRequest.
class FetchRequest {
 public:
  virtual ~FetchRequest() = default;
};

// The store's error is passed along but never looked into.
struct StoreError {};

// May be called on any thread, once.
using AccessCompletion = std::function<void(bool granted, const StoreError* error)>;

using ReminderList = std::vector<std::shared_ptr<Reminder>>;
// May be called on any thread, once; none when the store answers with no array.
using FetchCompletion = std::function<void(const std::optional<ReminderList>& reminders)>;

// One item or null per identifier asked for, in the order asked.
using ItemsCompletion = std::function<void(std::vector<std::shared_ptr<CalendarItem>> items)>;

inline constexpr int kEntityTypeReminder = 1;

// Whether the user has answered a request for reminders access yet: the
// core needs to know no more than that.
enum class AuthorizationStatus { kNotDetermined, kDetermined };

// What a search looks for: the identifier without its prefix and the marker
// line. An empty text looks for nothing.
struct SearchHint {
  std::string rawId;
  std::string marker;
};

class RemindersStore {
 public:
  virtual ~RemindersStore() = default;

  // Reminders access as it stands now, for this program rather than this
  // store: read it before asking, since the answer changes it.
  virtual AuthorizationStatus authorizationStatusForReminders() const = 0;
  // Both return at once; the answer comes later through the completion.
  virtual void requestFullAccessToReminders(AccessCompletion completion) = 0;
  virtual void requestAccessToEntityType(int entityType, AccessCompletion completion) = 0;

  // Null when nothing has this identifier.
  virtual std::shared_ptr<CalendarItem> calendarItemWithIdentifier(const std::string& identifier) = 0;
  virtual std::shared_ptr<Calendar> calendarWithIdentifier(const std::string& identifier) = 0;
  // For each identifier, what calendarItemWithIdentifier would give, found
  // together: a store whose lookups each pass over its lists makes one pass
  // for them all, and may answer later on any thread, once. This one looks
  // them up one by one and answers before it returns.
  virtual void fetchCalendarItemsWithIdentifiers(const std::vector<std::string>& identifiers,
                                                 ItemsCompletion completion) {
    std::vector<std::shared_ptr<CalendarItem>> items;
    items.reserve(identifiers.size());
    for (const std::string& identifier : identifiers) items.push_back(calendarItemWithIdentifier(identifier));
    // Taken over, as a store that answers later keeps it.
    const ItemsCompletion answer = std::move(completion);
    answer(std::move(items));
  }

  // Null calendars means every list.
  virtual std::shared_ptr<Predicate> predicateForRemindersInCalendars(
      const std::vector<std::shared_ptr<Calendar>>* calendars) = 0;
  // Returns at once; the reminders arrive later, in the store's order. The
  // answer names the fetch for cancelFetchRequest; null from a store whose
  // fetches cannot be cancelled.
  virtual std::shared_ptr<FetchRequest> fetchRemindersMatchingPredicate(std::shared_ptr<Predicate> predicate,
                                                                        FetchCompletion completion) = 0;
  // The same fetch for searches that look for hints: the store may leave
  // out reminders whose identifier, external identifier and note lines
  // cannot equal any hint's texts, and keeps the others in its order. A
  // store that cannot tell answers with every reminder.
  virtual std::shared_ptr<FetchRequest> fetchRemindersForSearches(std::shared_ptr<Predicate> predicate,
                                                                  const std::vector<SearchHint>& /*hints*/,
                                                                  FetchCompletion completion) {
    return fetchRemindersMatchingPredicate(std::move(predicate), std::move(completion));
  }
  // The same for one search.
  std::shared_ptr<FetchRequest> fetchRemindersForSearch(std::shared_ptr<Predicate> predicate, const SearchHint& hint,
                                                        FetchCompletion completion) {
    return fetchRemindersForSearches(std::move(predicate), std::vector<SearchHint>{hint}, std::move(completion));
  }
  // Once called, the fetch's completion is not called (EventKit's
  // cancelFetchRequest:). Null, or a fetch that has answered, is ignored. A
  // store whose fetches cannot be cancelled ignores every request; its
  // completion may still come. A completion already running is not stopped
  // and may still be running on return: the caller keeps its completion
  // from doing anything by then (AnswerGate).
  virtual void cancelFetchRequest(const std::shared_ptr<FetchRequest>& /*request*/) {}

  // True when the change is stored.
  virtual bool saveReminder(Reminder& reminder, bool commit) = 0;
  // After a save that answered false: whether it gave up waiting for its
  // turn (the reminder is then unchanged). A store that never waits to save
  // answers false.
  virtual bool saveTimedOut() const { return false; }

  // Main thread only. Forgets everything the store has loaded, as a store
  // made afresh would; whatever it handed out before is no longer valid.
  virtual void reset() = 0;
};

}  // namespace linkstamp
