// The reminders store on macOS: EventKit, wrapped one call for one call.
#import <EventKit/EventKit.h>
#import <Foundation/Foundation.h>

#include "date_components.h"
#include "link_mac.h"
#include "parent_watch/parent_watch.h"
#include "platform_mac.h"

namespace linkstamp {
namespace {

static_assert(kComponentUndefined == NSDateComponentUndefined, "the portable marker is EventKit's");

std::optional<UtcSeconds> instantOf(NSDate* date) {
  if (!date) return std::nullopt;
  return utcSecondsFromInterval(date.timeIntervalSince1970);
}

DateComponentFields fieldsOf(NSDateComponents* components) {
  DateComponentFields fields;
  fields.year = components.year;
  fields.month = components.month;
  fields.day = components.day;
  fields.hour = components.hour;
  fields.minute = components.minute;
  fields.second = components.second;
  if (NSString* zone = components.timeZone.name) fields.timeZone = toUtf8(zone);
  return fields;
}

class EventKitReminder final : public Reminder {
 public:
  explicit EventKitReminder(EKReminder* reminder) : reminder_(reminder) {}
  std::string calendarItemIdentifier() const override { return toUtf8(reminder_.calendarItemIdentifier); }
  std::optional<std::string> calendarItemExternalIdentifier() const override {
    NSString* external = reminder_.calendarItemExternalIdentifier;
    if (!external) return std::nullopt;
    return toUtf8(external);
  }
  std::optional<std::string> notes() const override {
    NSString* notes = reminder_.notes;
    if (!notes) return std::nullopt;
    return toUtf8(notes);
  }
  std::optional<std::string> URL() const override {
    NSURL* url = reminder_.URL;
    if (!url || !url.absoluteString) return std::nullopt;
    return toUtf8(url.absoluteString);
  }
  void setURL(const Link& link) override { reminder_.URL = static_cast<const MacLink&>(link).url(); }
  void clearURL() override { reminder_.URL = nil; }
  void rollback() override { [reminder_ rollback]; }
  std::string calendarIdentifier() const override {
    NSString* identifier = reminder_.calendar.calendarIdentifier;
    return identifier ? toUtf8(identifier) : std::string();
  }
  // Fields copied out as EventKit keeps them; what they mean is decided in
  // date_components.cc.
  std::optional<ReminderDetails> details() const override {
    ReminderDetails out;
    NSString* title = reminder_.title;  // null_unspecified
    if (title) out.title = toUtf8(title);
    out.completed = reminder_.completed;
    out.completedAt = instantOf(reminder_.completionDate);
    if (NSDateComponents* due = reminder_.dueDateComponents) out.due = dueFromComponents(fieldsOf(due));
    EKCalendar* calendar = reminder_.calendar;
    if (NSString* identifier = calendar.calendarIdentifier) out.listId = toUtf8(identifier);
    if (NSString* listTitle = calendar.title) out.listTitle = toUtf8(listTitle);
    out.modifiedAt = instantOf(reminder_.lastModifiedDate);
    return out;
  }
  EKReminder* reminder() const { return reminder_; }

 private:
  EKReminder* reminder_;
};

class OtherItem final : public CalendarItem {
 public:
  Reminder* asReminder() override { return nullptr; }
};

class EventKitCalendar final : public Calendar {
 public:
  explicit EventKitCalendar(EKCalendar* calendar) : calendar(calendar) {}
  std::string calendarIdentifier() const override { return toUtf8(calendar.calendarIdentifier); }
  EKCalendar* calendar;
};

class EventKitPredicate final : public Predicate {
 public:
  explicit EventKitPredicate(NSPredicate* predicate) : predicate(predicate) {}
  NSPredicate* predicate;
};

class EventKitFetch final : public FetchRequest {
 public:
  explicit EventKitFetch(id identifier) : identifier(identifier) {}
  id identifier;
};

EKEventStoreRequestAccessCompletionHandler accessHandler(AccessCompletion completion) {
  return ^(BOOL granted, NSError* error) {
    StoreError storeError;
    completion(granted, error ? &storeError : nullptr);
  };
}

class EventKitStore final : public RemindersStore {
 public:
  AuthorizationStatus authorizationStatusForReminders() const override {
    return [EKEventStore authorizationStatusForEntityType:EKEntityTypeReminder] == EKAuthorizationStatusNotDetermined
               ? AuthorizationStatus::kNotDetermined
               : AuthorizationStatus::kDetermined;
  }

  void requestFullAccessToReminders(AccessCompletion completion) override {
    if (@available(macOS 14.0, *)) {
      [store_ requestFullAccessToRemindersWithCompletion:accessHandler(std::move(completion))];
    } else {
      // Never reached: the run asks for full access only from macOS 14 on.
      requestAccessToEntityType(kEntityTypeReminder, std::move(completion));
    }
  }

  void requestAccessToEntityType(int entityType, AccessCompletion completion) override {
    // Deprecated from macOS 14, where the run asks for full access instead;
    // before 14 it is the only request there is.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
    [store_ requestAccessToEntityType:static_cast<EKEntityType>(entityType)
                           completion:accessHandler(std::move(completion))];
#pragma clang diagnostic pop
  }

  std::shared_ptr<CalendarItem> calendarItemWithIdentifier(const std::string& identifier) override {
    NSString* text = toNSString(identifier);
    if (!text) return nullptr;
    EKCalendarItem* item = [store_ calendarItemWithIdentifier:text];
    if (!item) return nullptr;
    if ([item isKindOfClass:[EKReminder class]]) {
      return std::make_shared<EventKitReminder>(static_cast<EKReminder*>(item));
    }
    return std::make_shared<OtherItem>();
  }

  std::shared_ptr<Calendar> calendarWithIdentifier(const std::string& identifier) override {
    NSString* text = toNSString(identifier);
    if (!text) return nullptr;
    EKCalendar* calendar = [store_ calendarWithIdentifier:text];
    if (!calendar) return nullptr;
    return std::make_shared<EventKitCalendar>(calendar);
  }

  std::shared_ptr<Predicate> predicateForRemindersInCalendars(
      const std::vector<std::shared_ptr<Calendar>>* calendars) override {
    NSMutableArray<EKCalendar*>* chosen = nil;
    if (calendars) {
      chosen = [NSMutableArray arrayWithCapacity:calendars->size()];
      for (const auto& calendar : *calendars) [chosen addObject:static_cast<EventKitCalendar&>(*calendar).calendar];
    }
    return std::make_shared<EventKitPredicate>([store_ predicateForRemindersInCalendars:chosen]);
  }

  std::shared_ptr<FetchRequest> fetchRemindersMatchingPredicate(std::shared_ptr<Predicate> predicate,
                                                                FetchCompletion completion) override {
    NSPredicate* query = static_cast<EventKitPredicate&>(*predicate).predicate;
    id identifier = [store_ fetchRemindersMatchingPredicate:query
                                                 completion:^(NSArray<EKReminder*>* reminders) {
                                                   if (!reminders) return completion(std::nullopt);
                                                   ReminderList list;
                                                   list.reserve(reminders.count);
                                                   for (EKReminder* reminder in reminders) {
                                                     list.push_back(std::make_shared<EventKitReminder>(reminder));
                                                   }
                                                   completion(list);
                                                 }];
    if (!identifier) return nullptr;
    return std::make_shared<EventKitFetch>(identifier);
  }

  // Stops an answer EventKit has not begun; one under way on its queue
  // still runs the completion, which the search has closed its gate on
  // before calling this, so that it does nothing.
  void cancelFetchRequest(const std::shared_ptr<FetchRequest>& request) override {
    if (request) [store_ cancelFetchRequest:static_cast<EventKitFetch&>(*request).identifier];
  }

  bool saveReminder(Reminder& reminder, bool commit) override {
    // A save once begun finishes, even when the host goes meanwhile.
    return helpers::finishBeforeEnding([&] {
      NSError* error = nil;
      return static_cast<bool>([store_ saveReminder:static_cast<EventKitReminder&>(reminder).reminder()
                                             commit:commit ? YES : NO
                                              error:&error]);
    });
  }

  // A store made before the user's first grant can go on holding the empty
  // view it had without access; a reset makes it load the calendars anew.
  void reset() override { [store_ reset]; }

 private:
  EKEventStore* store_ = [[EKEventStore alloc] init];
};

}  // namespace

std::unique_ptr<RemindersStore> makeEventKitStore() { return std::make_unique<EventKitStore>(); }

}  // namespace linkstamp
