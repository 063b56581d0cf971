#import <Foundation/Foundation.h>
#include <dispatch/dispatch.h>

#include "platform_mac.h"

namespace linkstamp {

void MacMainQueue::post(std::function<void()> block) {
  auto shared = std::make_shared<std::function<void()>>(std::move(block));
  dispatch_async(dispatch_get_main_queue(), ^{
    (*shared)();
  });
}

void MacMainQueue::runFor(Seconds slice) {
  // The main queue is serviced by the main thread's run loop.
  [[NSRunLoop currentRunLoop] runUntilDate:[NSDate dateWithTimeIntervalSinceNow:slice.count()]];
}

}  // namespace linkstamp
