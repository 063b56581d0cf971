#pragma once
#include <optional>
#include <span>

#include "nudger/cue_loop.h"
#include "nudger/screen.h"

namespace nudger {

// What the program needs from the operating system; one implementation per
// platform, and fakes in tests.
class Platform {
 public:
  virtual ~Platform() = default;
  // Obtains the application object and forbids activation, so the helper
  // never shows in the Dock nor takes focus. A refusal is ignored.
  virtual void start_application() = 0;
  // The current screen list, read afresh; nothing when the platform could
  // not be asked, which fails the report.
  virtual std::optional<ScreenList> screens() = 0;
  virtual CuePlayer& cue_player() = 0;
  // Asks the system not to throttle the process until end_cue_activity: a
  // helper that is never in front may be slowed down (timers, I/O, App Nap),
  // and a cue is only worth playing when its line arrives. A platform with
  // no such throttling does nothing. Called in pairs, never nested.
  virtual void begin_cue_activity() = 0;
  virtual void end_cue_activity() = 0;
};

// The whole program after argument parsing: start the application, then
// either write the display report to out_fd or run the cue loop on in_fd,
// holding the cue activity exactly as long as the loop runs.
// `arguments` excludes the program name. Always returns exit status 0.
int run_helper(std::span<const char* const> arguments, Platform& platform, int in_fd, int out_fd);

// The backend's platform for this build.
Platform& native_platform();

}  // namespace nudger
