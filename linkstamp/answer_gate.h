#pragma once
// Lets an answer that arrives on the store's thread do its work only while
// the main thread still waits for it. A fetch's completion that EventKit has
// already begun is not stopped by cancelFetchRequest: without the gate it
// would go on reading reminders on EventKit's queue while the main thread
// saves through the same store.
#include <functional>
#include <mutex>

namespace linkstamp {

class AnswerGate {
 public:
  // Runs the answer under the gate's lock, unless the gate is closed. False
  // when it did not run. Never call close() from inside the answer.
  bool pass(const std::function<void()>& answer);
  // From its return on, no answer runs: one running now is waited out, any
  // later one does nothing.
  void close();

 private:
  std::mutex mutex_;
  bool closed_ = false;
};

}  // namespace linkstamp
