#pragma once
// --watch: a long-lived run that tells its host each time the reminders
// store changes, so that the host reads again only when there is something
// new to read.
#include <optional>
#include <string_view>

#include "platform.h"

namespace linkstamp {

// The line written for each batch of changes, and the one written instead
// of any when there is no access.
inline constexpr std::string_view kChangedLine = "{\"changed\":true}\n";
inline constexpr std::string_view kWatchDeniedLine = "{\"error\":\"reminders_access_denied\"}\n";

// Lines start at least this far apart, however fast the store changes.
inline constexpr Seconds kLineSpacing{0.1};
// A change waits this long for those that come with it (a save touches a
// list more than once), so that one save makes one line.
inline constexpr Seconds kChangeSettle{0.05};
// No change reaches its line later than this. Follows from the two above:
// a change seen after the previous line started waits at most the spacing.
inline constexpr Seconds kChangeLatencyBound{0.3};
static_assert(kLineSpacing <= kChangeLatencyBound && kChangeSettle <= kChangeLatencyBound);
// How long an idle watch waits before it looks whether its host has gone,
// should the parent watch not have ended the process already.
inline constexpr Seconds kIdleLook{1.0};

// When lines go out. A change at t is due at the later of t plus the
// settle and the previous line's start plus the spacing. A line clears
// what it reports before it is written, so a change made while it is being
// written (or read) is due for a later line.
class ChangeCoalescer {
 public:
  // A change seen at now.
  void changed(Seconds now);
  // When the next line is due; none when nothing is waiting for one.
  std::optional<Seconds> due() const;
  // Whether a line is due by now. If so it is counted as started now, and
  // the changes it reports are no longer waiting.
  bool takeLine(Seconds now);

 private:
  std::optional<Seconds> firstUnreported_;
  std::optional<Seconds> lastLine_;
};

// Writes kChangedLine whenever the store has changed, until standard input
// ends, the host goes or a line cannot be written (its reader gone, or not
// taking it within the output limit); then exit status 0. Without reminders
// access, read without asking, it writes kWatchDeniedLine and ends with
// status 0. Asks nothing, so it never prompts.
[[noreturn]] void runWatch(const Platform& platform);

}  // namespace linkstamp
