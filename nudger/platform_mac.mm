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

 private:
  HapticPlayer player_;
};

}  // namespace

Platform& native_platform() {
  static AppKitPlatform platform;
  return platform;
}

}  // namespace nudger
