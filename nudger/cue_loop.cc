#include "nudger/cue_loop.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "nudger/cue_line_matcher.h"

namespace nudger {

void run_cue_loop(int fd, CuePlayer& player) {
  CueLineMatcher matcher;
  // read() returns whatever has arrived, so a short line is handled at once
  // rather than when the buffer would fill.
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of input, or a read error that ends it the same way

    const char* next = buffer;
    const char* const end = buffer + got;
    while (next < end) {
      const auto* line_feed = static_cast<const char*>(std::memchr(next, '\n', end - next));
      if (line_feed == nullptr) {
        matcher.feed(next, end - next);
        break;
      }
      const std::size_t size = line_feed - next;
      bool cue;
      if (matcher.at_line_start()) {
        cue = CueLineMatcher::is_cue_line(next, size);
      } else {  // the line began in an earlier read
        matcher.feed(next, size);
        cue = matcher.end_line();
      }
      if (cue) player.play_cue();
      next = line_feed + 1;
    }
  }
  if (matcher.end_input()) player.play_cue();
}

}  // namespace nudger
