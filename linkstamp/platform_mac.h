#pragma once
// The macOS side of a run: EventKit, the main dispatch queue and its run
// loop, NSURL, NSString comparison and the running system's version.
#include <memory>

#include "platform.h"

namespace linkstamp {

class MacMainQueue final : public MainQueue {
 public:
  void post(std::function<void()> block) override;
  void runFor(Seconds slice) override;
};

class MacOsVersion final : public OsVersionSource {
 public:
  OsVersion running() const override;
};

class MacLinkParser final : public LinkParser {
 public:
  std::shared_ptr<const Link> parse(const std::string& text) const override;
};

class MacTextEquality final : public TextEquality {
 public:
  bool equal(std::string_view a, std::string_view b) const override;
  std::string canonicalKey(std::string_view text) const override;
};

std::unique_ptr<RemindersStore> makeEventKitStore();

// News of EventKit's changes and of standard input's end, for --watch.
std::unique_ptr<StoreChanges> watchEventKitStore(MainQueue& mainQueue, const Clock& clock);

// EventKit's authorization status for reminders, read from the class alone:
// no store is made, so nothing can prompt.
AccessStatus eventKitAccessStatus();

}  // namespace linkstamp
