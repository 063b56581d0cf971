/*
 * Declares the path a reminder takes through an event store. Access is requested first and
 * answered through a block, a predicate then selects calendars, and a fetch hands matching
 * reminders to its completion block. Edits to notes or URL reach the store only through a save.
 * Items and calendars can also be looked up by identifier, with nil when nothing matches.
 */
#pragma once
// The EventKit calls that linkstamp makes, as the public API reference
// declares them.
#include <Foundation/Foundation.h>

typedef NSUInteger EKEntityType;
enum : EKEntityType {
  EKEntityTypeEvent = 0,
  EKEntityTypeReminder = 1,
};

@interface EKCalendar : NSObject
@property(readonly) NSString *_Nonnull calendarIdentifier;
@end

@interface EKCalendarItem : NSObject
@property(readonly) NSString *_Nonnull calendarItemIdentifier;
@property(readonly) NSString *_Nullable calendarItemExternalIdentifier;
@property(copy) NSString *_Nullable notes;
@property(copy) NSURL *_Nullable URL;
@end

@interface EKReminder : EKCalendarItem
@end

typedef void (^EKEventStoreRequestAccessCompletionHandler)(BOOL granted, NSError *_Nullable error);

// The full-access request exists from macOS 14.0, so a caller with an older deployment target
// needs an availability check and requestAccessToEntityType:completion: as its fallback. Saving
// with commit NO leaves the change pending until a later commit.
@interface EKEventStore : NSObject
- (instancetype _Nonnull)init;
- (void)requestAccessToEntityType:(EKEntityType)entityType
                       completion:(EKEventStoreRequestAccessCompletionHandler _Nonnull)completion;
- (void)requestFullAccessToRemindersWithCompletion:(EKEventStoreRequestAccessCompletionHandler _Nonnull)completion
    __attribute__((availability(macos, introduced = 14.0)));
- (EKCalendarItem *_Nullable)calendarItemWithIdentifier:(NSString *_Nonnull)identifier;
- (EKCalendar *_Nullable)calendarWithIdentifier:(NSString *_Nonnull)identifier;
- (NSPredicate *_Nonnull)predicateForRemindersInCalendars:(NSArray<EKCalendar *> *_Nullable)calendars;
- (id _Nonnull)fetchRemindersMatchingPredicate:(NSPredicate *_Nonnull)predicate
                                    completion:(void (^_Nonnull)(NSArray<EKReminder *> *_Nullable reminders))completion;
- (BOOL)saveReminder:(EKReminder *_Nonnull)reminder commit:(BOOL)commit error:(NSError *_Nullable *_Nullable)error;
@end
