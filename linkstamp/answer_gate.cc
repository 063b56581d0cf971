#include "answer_gate.h"

namespace linkstamp {

bool AnswerGate::pass(const std::function<void()>& answer) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  answer();
  return true;
}

void AnswerGate::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

}  // namespace linkstamp
