#pragma once
// A test seam in the save path: a hook run at the points where another
// writer could step in, so that tests can make it step in exactly there.
// Only the thread that installs a hook sees it; production code installs none.
#include <functional>

namespace linkstamp {

enum class SaveStep {
  kWaitingForLock,  // another save in the same list holds its lock
  kReplacing,       // the file was checked and the new one is ready to go in
  kSwapped,         // the new file is in place, the old one not yet checked
  kFlushing,        // checked and done; the directory is about to be flushed
};

using SaveHook = std::function<void(SaveStep)>;

class ScopedSaveHook {
 public:
  explicit ScopedSaveHook(SaveHook hook);
  ~ScopedSaveHook();
  ScopedSaveHook(const ScopedSaveHook&) = delete;
  ScopedSaveHook& operator=(const ScopedSaveHook&) = delete;

 private:
  SaveHook hook_;
  SaveHook* previous_;
};

// Runs this thread's hook, if any.
void runSaveHook(SaveStep step);

}  // namespace linkstamp
