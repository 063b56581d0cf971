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
};

// The whole program after argument parsing: start the application, then
// either write the display report to out_fd or run the cue loop on in_fd.
// `arguments` excludes the program name. Always returns exit status 0.
int run_helper(std::span<const char* const> arguments, Platform& platform, int in_fd, int out_fd);

// The backend's platform for this build.
Platform& native_platform();

}  // namespace nudger
