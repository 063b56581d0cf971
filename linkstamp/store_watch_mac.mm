// --watch on macOS: EventKit's change notification, handed to the main
// queue. The header names no thread for it (EKEventStore.h,
// EKEventStoreChangedNotification), and an observer added with no queue
// runs on whichever thread posts it; so the observer only posts, and the
// watch hears it on the main thread (posted_changes.h).
#import <EventKit/EventKit.h>
#import <Foundation/Foundation.h>
#include <unistd.h>

#include "input_drain_posix.h"
#include "platform_mac.h"
#include "posted_changes.h"

namespace linkstamp {
namespace {

class EventKitChanges final : public StoreChanges {
 public:
  EventKitChanges(MainQueue& mainQueue, const Clock& clock) : posted_(mainQueue, clock) {
    const NewsTeller tell = posted_.teller();
    // The store is the notification's object: "the event store will
    // broadcast an EKEventStoreChangedNotification" (EKEventStore.h, on
    // initWithAccessToEntityTypes:). Making one asks nothing of the user.
    observer_ = [[NSNotificationCenter defaultCenter] addObserverForName:EKEventStoreChangedNotification
                                                                  object:store_
                                                                   queue:nil
                                                              usingBlock:^(NSNotification*) {
                                                                tell(StoreNews::kChanged);
                                                              }];
    drainOnThread(STDIN_FILENO, [tell] { tell(StoreNews::kInputEnded); });
  }
  ~EventKitChanges() override { [[NSNotificationCenter defaultCenter] removeObserver:observer_]; }
  EventKitChanges(const EventKitChanges&) = delete;
  EventKitChanges& operator=(const EventKitChanges&) = delete;

  StoreNews waitUntil(Seconds deadline) override { return posted_.waitUntil(deadline); }

 private:
  PostedChanges posted_;
  EKEventStore* store_ = [[EKEventStore alloc] init];
  id<NSObject> observer_ = nil;
};

}  // namespace

std::unique_ptr<StoreChanges> watchEventKitStore(MainQueue& mainQueue, const Clock& clock) {
  return std::make_unique<EventKitChanges>(mainQueue, clock);
}

}  // namespace linkstamp
