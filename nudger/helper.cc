#include "nudger/helper.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "nudger/arguments.h"
#include "nudger/display_report.h"
#include "nudger/report_json.h"

namespace nudger {
namespace {

// The host reads nothing but the report, so a failed write has nowhere to be
// reported and simply ends the attempt.
void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

// A report that fails, whether the screens cannot be had or the line cannot
// be written as JSON, leaves the output empty; the host reads that as the
// failure. An empty list is a real answer and is written as such.
void write_display_report(Platform& platform, int out_fd) {
  const std::optional<ScreenList> screens = platform.screens();
  if (!screens) return;
  const auto line = report_line(build_report(*screens));
  if (line) write_all(out_fd, *line);
}

// Ends the activity however the loop ends.
class CueActivity {
 public:
  explicit CueActivity(Platform& platform) : platform_(platform) { platform_.begin_cue_activity(); }
  ~CueActivity() { platform_.end_cue_activity(); }
  CueActivity(const CueActivity&) = delete;
  CueActivity& operator=(const CueActivity&) = delete;

 private:
  Platform& platform_;
};

}  // namespace

int run_helper(std::span<const char* const> arguments, Platform& platform, int in_fd, int out_fd) {
  platform.start_application();
  if (wants_display_report(arguments)) {
    write_display_report(platform, out_fd);
  } else {
    const CueActivity activity(platform);
    run_cue_loop(in_fd, platform.cue_player());
  }
  return 0;
}

}  // namespace nudger
