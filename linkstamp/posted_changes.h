#pragma once
// Store news told from any thread: a system that announces changes on a
// thread of its own choosing (macOS posts EventKit's change notification on
// whichever thread made it) hands them to the main queue, and the watch
// waits by turning that queue, as every other wait of a run does.
#include <functional>
#include <memory>

#include "main_queue.h"
#include "store_changes.h"

namespace linkstamp {

// Safe from any thread, at any time, even once the PostedChanges it came
// from has gone: kChanged or kInputEnded (kQuiet tells nothing).
using NewsTeller = std::function<void(StoreNews news)>;

class PostedChanges final : public StoreChanges {
 public:
  PostedChanges(MainQueue& mainQueue, const Clock& clock);
  NewsTeller teller() const;
  // Turns the main queue in short slices until news has arrived or the
  // deadline has passed.
  StoreNews waitUntil(Seconds deadline) override;

 private:
  // Touched by the main thread only: by the blocks posted, and the wait.
  struct Heard {
    bool changed = false;
    bool inputEnded = false;
  };
  MainQueue& mainQueue_;
  const Clock& clock_;
  std::shared_ptr<Heard> heard_ = std::make_shared<Heard>();
};

}  // namespace linkstamp
