#include "nudger/helper.h"
#include "nudger/screens_mac.h"

#import <AppKit/AppKit.h>

// Held for the life of the process; nothing uses it after the start.
static NSApplication* application;

namespace nudger {
namespace {

class HapticPlayer : public CuePlayer {
 public:
  void play_cue() override {
    // Asked for anew at every cue and released right after it: nothing
    // from the platform is kept between cues.
    @autoreleasepool {
      [NSHapticFeedbackManager.defaultPerformer
          performFeedbackPattern:NSHapticFeedbackPatternAlignment
                 performanceTime:NSHapticFeedbackPerformanceTimeNow];
    }
  }
};

class AppKitPlatform : public Platform {
 public:
  void start_application() override {
    application = NSApplication.sharedApplication;
    // A helper must neither appear in the Dock nor take focus. A refusal
    // changes nothing that the helper does, so the result is not looked at.
    [application setActivationPolicy:NSApplicationActivationPolicyProhibited];
  }
  std::optional<ScreenList> screens() override { return appkit_screens(); }
  CuePlayer& cue_player() override { return player_; }
  void begin_cue_activity() override {
    // -beginActivityWithOptions:reason: (NSProcessInfo.h:170 in the macOS
    // 14.2 SDK): a helper that never comes to the front is a candidate for
    // App Nap, which delays its reads and so its cues. User initiated and
    // latency critical (lines 154 and 161) lift that; the variant that
    // allows idle system sleep (line 155) is taken, since the loop lasts as
    // long as the host and must not keep the Mac awake all that time.
    activity_ = [NSProcessInfo.processInfo
        beginActivityWithOptions:NSActivityUserInitiatedAllowingIdleSystemSleep |
                                 NSActivityLatencyCritical
                          reason:@"Plays the host's haptic cues as they arrive"];
  }
  void end_cue_activity() override {
    // -endActivity: (line 175) takes what the begin returned.
    if (activity_ != nil) [NSProcessInfo.processInfo endActivity:activity_];
    activity_ = nil;
  }

 private:
  HapticPlayer player_;
  id<NSObject> activity_ = nil;
};

}  // namespace

Platform& native_platform() {
  static AppKitPlatform platform;
  return platform;
}

}  // namespace nudger
