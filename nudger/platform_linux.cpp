#include "nudger/helper.h"
#include "nudger/screens_linux.h"

namespace nudger {
namespace {

// Linux has no trackpad haptics to drive, so a cue is accepted and dropped.
class SilentPlayer : public CuePlayer {
 public:
  void play_cue() override {}
};

class LinuxPlatform : public Platform {
 public:
  // There is no application object or Dock to keep out of.
  void start_application() override {}
  std::optional<ScreenList> screens() override { return x_monitor_screens(); }
  CuePlayer& cue_player() override { return player_; }
  // Nothing throttles a background process here the way App Nap does.
  void begin_cue_activity() override {}
  void end_cue_activity() override {}

 private:
  SilentPlayer player_;
};

}  // namespace

Platform& native_platform() {
  static LinuxPlatform platform;
  return platform;
}

}  // namespace nudger
