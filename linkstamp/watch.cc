#include "watch.h"

#include <algorithm>
#include <string>

#include "store_changes.h"

namespace linkstamp {

void ChangeCoalescer::changed(Seconds now) {
  if (!firstUnreported_) firstUnreported_ = now;
}

std::optional<Seconds> ChangeCoalescer::due() const {
  if (!firstUnreported_) return std::nullopt;
  const Seconds settled = *firstUnreported_ + kChangeSettle;
  return lastLine_ ? std::max(settled, *lastLine_ + kLineSpacing) : settled;
}

bool ChangeCoalescer::takeLine(Seconds now) {
  const std::optional<Seconds> when = due();
  if (!when || now < *when) return false;
  firstUnreported_.reset();
  lastLine_ = now;
  return true;
}

void runWatch(const Platform& platform) {
  Process& process = platform.process;
  if (platform.accessStatus() != AccessStatus::kFullAccess) {
    // The host tells a failed write by the missing line.
    (void)process.writeReply(std::string(kWatchDeniedLine));
    process.end(0);
  }
  const std::unique_ptr<StoreChanges> changes = platform.watchStore ? platform.watchStore() : nullptr;
  // A system that gives no watch at all (out of inotify instances, say) is
  // one the host cannot be told about: nothing is written, status 1.
  if (!changes) process.end(1);

  ChangeCoalescer coalescer;
  for (;;) {
    if (platform.hostGone()) process.end(0);
    const Seconds now = platform.clock.now();
    if (coalescer.takeLine(now)) {
      // Not taken within the output limit, or its reader gone: no later
      // line would reach the host either.
      if (!process.writeReply(std::string(kChangedLine))) process.end(0);
      continue;
    }
    const Seconds deadline = coalescer.due().value_or(now + kIdleLook);
    switch (changes->waitUntil(deadline)) {
      case StoreNews::kChanged:
        coalescer.changed(platform.clock.now());
        break;
      case StoreNews::kInputEnded:
        process.end(0);
      case StoreNews::kQuiet:
        break;
    }
  }
}

}  // namespace linkstamp
