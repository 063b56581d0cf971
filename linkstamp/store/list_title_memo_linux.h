#pragma once
// The list titles that one store has told, each read once: a read-back of
// thousands of reminders in one list reads its displayname file once, not
// once a reminder.
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace linkstamp {

// Shared by a store and the reminders it hands out, which may be asked on
// any thread.
class ListTitleMemo {
 public:
  // The title told for list before, or else what read answers, kept.
  std::string titleOf(const std::string& list, const std::function<std::string()>& read) {
    std::lock_guard lock(mutex_);
    auto it = titles_.find(list);
    if (it == titles_.end()) it = titles_.emplace(list, read()).first;
    return it->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> titles_;
};

}  // namespace linkstamp
