// linkstamp on macOS: one request, one reply, against the user's Reminders;
// or a batch of them, the access status, or a watch of the store (mode.h).
#import <Foundation/Foundation.h>

#include <csignal>

#include "mode.h"
#include "parent_watch/parent_watch.h"
#include "platform_mac.h"
#include "process_posix.h"

int main(int argc, char** argv) {
  using namespace linkstamp;
  // A host that stops reading must not kill the run mid-way; a failed write
  // is reported like any other failure.
  std::signal(SIGPIPE, SIG_IGN);
  // Ends with its host, even one killed while this run waits for an answer.
  helpers::watchParent();
  @autoreleasepool {
    PosixProcess process;
    MacMainQueue mainQueue;
    SteadyClock clock;
    MacOsVersion osVersion;
    MacLinkParser linkParser;
    MacTextEquality text;
    const Platform platform{process,
                            mainQueue,
                            clock,
                            osVersion,
                            linkParser,
                            text,
                            makeEventKitStore,
                            eventKitAccessStatus,
                            helpers::parentGone,
                            [&mainQueue, &clock] { return watchEventKitStore(mainQueue, clock); }};
    return runMode(chooseMode(argc, argv), platform);
  }
}
