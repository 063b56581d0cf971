#include "posted_changes.h"

#include <algorithm>

#include "wait.h"

namespace linkstamp {

PostedChanges::PostedChanges(MainQueue& mainQueue, const Clock& clock) : mainQueue_(mainQueue), clock_(clock) {}

NewsTeller PostedChanges::teller() const {
  // The queue lives as long as the run; what was heard lives as long as a
  // block still to run needs it.
  MainQueue* queue = &mainQueue_;
  std::shared_ptr<Heard> heard = heard_;
  return [queue, heard](StoreNews news) {
    if (news == StoreNews::kQuiet) return;
    queue->post([heard, news] {
      if (news == StoreNews::kChanged) heard->changed = true;
      if (news == StoreNews::kInputEnded) heard->inputEnded = true;
    });
  };
}

StoreNews PostedChanges::waitUntil(Seconds deadline) {
  for (;;) {
    if (heard_->inputEnded) return StoreNews::kInputEnded;
    if (heard_->changed) {
      heard_->changed = false;
      return StoreNews::kChanged;
    }
    const Seconds left = deadline - clock_.now();
    if (left <= Seconds{0}) return StoreNews::kQuiet;
    mainQueue_.runFor(std::min(left, kRunLoopSlice));
  }
}

}  // namespace linkstamp
