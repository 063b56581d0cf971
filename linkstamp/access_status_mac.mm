// The access status on macOS: the class method that reads it, never a
// store, since a store is what can make the system prompt.
#import <EventKit/EventKit.h>

#include "platform_mac.h"

namespace linkstamp {

AccessStatus eventKitAccessStatus() {
  return accessStatusFromEventKit([EKEventStore authorizationStatusForEntityType:EKEntityTypeReminder]);
}

}  // namespace linkstamp
