#pragma once
// Helpers shared by the Linux store's tests: a temporary tree, item files
// built from a few lines, and answers collected from the store's threads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "reminders_store_linux.h"
#include "temp_files_test_support_linux.h"

namespace linkstamp::testing {

namespace fs = std::filesystem;

// One VCALENDAR around one component of the given kind holding lines.
inline std::string calendarWith(const std::string& kind, const std::string& lines, const std::string& beside = "") {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + beside + "BEGIN:" + kind + "\r\n" + lines +
         "END:" + kind + "\r\nEND:VCALENDAR\r\n";
}

inline std::string todo(const std::string& uid, const std::string& more = "") {
  return calendarWith("VTODO", "UID:" + uid + "\r\nSUMMARY:s\r\n" + more);
}

class TextLink final : public Link {
 public:
  explicit TextLink(std::string text) : text_(std::move(text)) {}
  std::optional<std::string> scheme() const override { return std::nullopt; }
  std::string absoluteString() const override { return text_; }

 private:
  std::string text_;
};

struct AccessAnswer {
  int calls = 0;
  bool granted = false;
  std::thread::id thread;
};

// Asks for access and lets the store go, which joins its threads: the
// answer is in by then, with no waiting of our own.
inline AccessAnswer askAccess(const std::optional<fs::path>& root, bool fullAccess) {
  AccessAnswer answer;
  auto store = makeLinuxRemindersStore(root);
  auto completion = [&answer](bool granted, const StoreError*) {
    ++answer.calls;
    answer.granted = granted;
    answer.thread = std::this_thread::get_id();
  };
  if (fullAccess) {
    store->requestFullAccessToReminders(completion);
  } else {
    store->requestAccessToEntityType(kEntityTypeReminder, completion);
  }
  store.reset();
  return answer;
}

struct FetchAnswer {
  int calls = 0;
  std::optional<ReminderList> reminders;
  std::thread::id thread;
};

// Fetches with the predicate and waits for the answer by letting the store
// go (see askAccess). The reminders outlive the store.
inline FetchAnswer fetch(std::unique_ptr<RemindersStore> store, std::shared_ptr<Predicate> predicate) {
  FetchAnswer answer;
  store->fetchRemindersMatchingPredicate(std::move(predicate), [&answer](const std::optional<ReminderList>& reminders) {
    ++answer.calls;
    answer.reminders = reminders;
    answer.thread = std::this_thread::get_id();
  });
  store.reset();
  return answer;
}

// The whole store's reminders, in fetched order.
inline FetchAnswer fetchAll(const fs::path& root) {
  auto store = makeLinuxRemindersStore(root);
  auto predicate = store->predicateForRemindersInCalendars(nullptr);
  return fetch(std::move(store), std::move(predicate));
}

inline std::vector<std::string> identifiers(const ReminderList& reminders) {
  std::vector<std::string> ids;
  for (const auto& reminder : reminders) ids.push_back(reminder->calendarItemIdentifier());
  return ids;
}

inline std::vector<std::string> externalIdentifiers(const ReminderList& reminders) {
  std::vector<std::string> ids;
  for (const auto& reminder : reminders) ids.push_back(reminder->calendarItemExternalIdentifier().value_or("-"));
  return ids;
}

// The names in a directory, sorted.
inline std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Another writer's save over the item: in place, as an editor may write.
inline void writeInPlace(const fs::path& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// What a task client does to save: a new file renamed over the item.
inline void saveAtomically(const fs::path& path, const std::string& bytes) {
  fs::path temp = path.parent_path() / ".client-save.tmp";
  writeFile(temp, bytes);
  fs::rename(temp, path);
}

// One list holding one item file, given its bytes, and a store over it.
class OneItemStoreTest : public ::testing::Test {
 protected:
  fs::path itemPath() const { return dir.path() / "list" / "item.ics"; }
  std::unique_ptr<RemindersStore> storeWith(const std::string& bytes) {
    writeFile(itemPath(), bytes);
    return makeLinuxRemindersStore(dir.path());
  }
  static Reminder& reminderOf(const std::shared_ptr<CalendarItem>& item) {
    if (!item || !item->asReminder()) throw std::runtime_error("no reminder");
    return *item->asReminder();
  }
  TempDir dir;
};

}  // namespace linkstamp::testing
