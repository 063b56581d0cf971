#include "reminders_store_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "item_file_linux.h"
#include "item_lookup_linux.h"
#include "parallel_indices.h"
#include "reminder_linux.h"
#include "store_layout_linux.h"

namespace linkstamp {
namespace {

class LinuxCalendar final : public Calendar {
 public:
  explicit LinuxCalendar(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  std::string calendarIdentifier() const override { return name_; }

 private:
  std::string name_;
};

class LinuxPredicate final : public Predicate {
 public:
  // None means every list.
  explicit LinuxPredicate(std::optional<std::vector<std::string>> lists) : lists_(std::move(lists)) {}
  const std::optional<std::vector<std::string>>& lists() const { return lists_; }

 private:
  std::optional<std::vector<std::string>> lists_;
};

// A missing root is an empty store that may come to exist later; a root that
// is there but is no directory we may read, write and search is refused, and
// so is a store with no location at all.
bool accessGranted(const std::string& root) {
  if (root.empty()) return false;
  struct stat st {};
  if (lstat(root.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  return stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(root.c_str(), R_OK | W_OK | X_OK) == 0;
}

// A save that finds the file already holding a reminder with exactly this
// link (none, for a clearing save) has nothing left to do: the file's fields
// then, none otherwise.
std::optional<ItemFields> alreadyCarries(std::string_view bytes, const std::optional<std::string>& url) {
  std::optional<ItemFields> fields = parseItem(bytes);
  if (!fields || !fields->isReminder || fields->url != url) return std::nullopt;
  return fields;
}

class StoreSteadyClock final : public Clock {
 public:
  Seconds now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }
};

// What a killed save leaves is either its new file, never put in place, or
// the file it took out; each differs from the item in place at most in the
// link, unless someone changed the item since. Such a leftover holds
// nothing that is not also in the item but a link.
bool differInTheLinkAlone(std::string_view left, std::string_view item) {
  // An empty one (a new file killed before its content) holds nothing.
  if (left.empty() || left == item) return true;
  std::optional<ItemFields> leftFields = parseItem(left);
  std::optional<ItemFields> itemFields = parseItem(item);
  if (!leftFields || !itemFields) return false;
  // A stamp's leftover differs by a link written, a clearing's by one taken out.
  const auto linkChanged = [](std::string_view from, const ItemFields& to, std::string_view toBytes) {
    return (to.url ? reminderWithURL(from, *to.url) : reminderWithoutURL(from)) == toBytes;
  };
  return linkChanged(item, *leftFields, left) || linkChanged(left, *itemFields, item);
}

// Reads the lists in order and their items in order; the files are read and
// parsed in parallel, each into its own slot, so the order holds.
// For searches, files that none of them can match are left out (see
// SearchTexts), which keeps the order of the rest and so each first match.
std::optional<ReminderList> fetchReminders(const std::shared_ptr<const StoreRoot>& root,
                                           const LinuxPredicate& predicate, const SearchTexts* searching) {
  UniqueFd rootFd = layout::openRoot(root->path);
  if (!rootFd) {
    if (errno == ENOENT || errno == ENOTDIR) return ReminderList{};
    return std::nullopt;
  }
  std::vector<std::string> listNames = predicate.lists() ? *predicate.lists() : layout::listNames(rootFd.get());

  struct ListFiles {
    std::string name;
    UniqueFd fd;
    std::vector<std::string> files;
  };
  std::vector<ListFiles> lists;
  struct FileRef {
    const ListFiles* list;
    const std::string* file;
  };
  for (std::string& name : listNames) {
    UniqueFd fd = layout::openList(rootFd.get(), name);
    if (!fd) continue;  // gone since it was named, or not a list
    std::vector<std::string> files = layout::itemFileNames(fd.get());
    lists.push_back({std::move(name), std::move(fd), std::move(files)});
  }
  std::vector<FileRef> refs;
  for (const ListFiles& list : lists) {
    for (const std::string& file : list.files) refs.push_back({&list, &file});
  }

  std::vector<std::shared_ptr<CalendarItem>> items(refs.size());
  forEachIndexInParallel(refs.size(), [&](std::size_t i) {
    items[i] = loadItem(root, refs[i].list->fd.get(), refs[i].list->name, *refs[i].file, searching);
  });

  ReminderList reminders;
  reminders.reserve(items.size());
  for (std::shared_ptr<CalendarItem>& item : items) {
    if (item == nullptr) continue;
    if (Reminder* reminder = item->asReminder()) reminders.emplace_back(std::move(item), reminder);
  }
  return reminders;
}

class LinuxRemindersStore final : public RemindersStore {
 public:
  LinuxRemindersStore(const std::optional<std::filesystem::path>& root, SaveLockWait lockWait, SaveRunner writes)
      : root_(std::make_shared<const StoreRoot>(StoreRoot{root ? root->string() : std::string()})),
        lockWait_(lockWait),
        writes_(std::move(writes)) {
    if (lockWait_.clock == nullptr) lockWait_.clock = &steadyClock_;
  }

  ~LinuxRemindersStore() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(threadsMutex_);
      threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
  }

  // Access here is the root's file permissions: nothing ever asks the user,
  // so there is no first answer to wait for.
  AuthorizationStatus authorizationStatusForReminders() const override { return AuthorizationStatus::kDetermined; }

  void requestFullAccessToReminders(AccessCompletion completion) override { answerAccess(std::move(completion)); }

  void requestAccessToEntityType(int /*entityType*/, AccessCompletion completion) override {
    // Reminders are all this store holds, so every entity type gets the same answer.
    answerAccess(std::move(completion));
  }

  std::shared_ptr<CalendarItem> calendarItemWithIdentifier(const std::string& identifier) override {
    // Looks at one file per list, never at the other items.
    std::string fileName = layout::itemFileName(identifier);
    if (fileName.empty()) return nullptr;
    UniqueFd rootFd = layout::openRoot(root_->path);
    if (!rootFd) return nullptr;
    for (const std::string& list : layout::listNames(rootFd.get())) {
      UniqueFd listFd = layout::openList(rootFd.get(), list);
      if (!listFd) continue;
      if (std::shared_ptr<CalendarItem> item = loadItem(root_, listFd.get(), list, fileName)) return item;
    }
    return nullptr;
  }

  void fetchCalendarItemsWithIdentifiers(const std::vector<std::string>& identifiers,
                                         ItemsCompletion completion) override {
    runOnWorker([root = root_, identifiers, completion = std::move(completion)] {
      std::vector<std::shared_ptr<CalendarItem>> items;
      try {
        items = itemsWithIdentifiers(root, identifiers);
      } catch (...) {
        // Out of memory or threads: no answer, rather than a wrong one that
        // everything was looked for and nothing found.
        return;
      }
      completion(std::move(items));
    });
  }

  std::shared_ptr<Calendar> calendarWithIdentifier(const std::string& identifier) override {
    if (!layout::isEntryName(identifier)) return nullptr;
    UniqueFd rootFd = layout::openRoot(root_->path);
    if (!rootFd || !layout::openList(rootFd.get(), identifier)) return nullptr;
    return std::make_shared<LinuxCalendar>(identifier);
  }

  std::shared_ptr<Predicate> predicateForRemindersInCalendars(
      const std::vector<std::shared_ptr<Calendar>>* calendars) override {
    if (calendars == nullptr) return std::make_shared<LinuxPredicate>(std::nullopt);
    std::vector<std::string> lists;
    for (const std::shared_ptr<Calendar>& calendar : *calendars) {
      // A calendar that this store did not make holds none of its reminders.
      if (auto* mine = dynamic_cast<const LinuxCalendar*>(calendar.get())) lists.push_back(mine->name());
    }
    std::sort(lists.begin(), lists.end());
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    return std::make_shared<LinuxPredicate>(std::move(lists));
  }

  // Not cancellable: a late answer reaches only the reminders that the fetch
  // read afresh for itself, which no save of this store touches.
  std::shared_ptr<FetchRequest> fetchRemindersMatchingPredicate(std::shared_ptr<Predicate> predicate,
                                                                FetchCompletion completion) override {
    fetch(predicate, nullptr, std::move(completion));
    return nullptr;
  }

  std::shared_ptr<FetchRequest> fetchRemindersForSearches(std::shared_ptr<Predicate> predicate,
                                                          const std::vector<SearchHint>& hints,
                                                          FetchCompletion completion) override {
    fetch(predicate, std::make_shared<const SearchTexts>(hints), std::move(completion));
    return nullptr;
  }

  bool saveReminder(Reminder& reminder, bool /*commit*/) override {
    // Every save is written at once; there is no batch to commit later.
    timedOut_ = false;
    try {
      auto* mine = dynamic_cast<LinuxReminder*>(&reminder);
      if (mine == nullptr || mine->root() != root_.get()) return false;
      // The link to write, or none to take it off.
      std::optional<std::string> url = mine->URL();
      if (!url && !mine->clearing()) return false;
      std::string fileName = layout::itemFileName(mine->calendarItemIdentifier());
      UniqueFd rootFd = layout::openRoot(root_->path);
      if (fileName.empty() || !rootFd) return false;
      UniqueFd listFd = layout::openList(rootFd.get(), mine->list());
      if (!listFd) return false;

      // From here to the end no other save of linkstamp's in this list runs.
      // Each wait has the whole limit: turns taken with another batch's
      // saves, however many, are progress and do not add up. Once one wait
      // in a list has run out (a writer held its lock past the limit, as a
      // stopped run does), the saves after it in that list that find the
      // lock taken give up at once, so a batch still waits past the limit
      // only once per held list; another list's lock says nothing of this
      // one, so its saves still wait their turn.
      const bool spent = spentLists_.count(mine->list()) != 0;
      SaveLock lock(listFd.get(), *lockWait_.clock, spent ? Seconds(0.0) : lockWait_.limit);
      if (!lock.held()) {
        timedOut_ = lock.timedOut();
        if (timedOut_) spentLists_.insert(mine->list());
        return false;
      }
      // The writing part, under the lock: a save once begun finishes.
      auto write = [&] { return writeUnderLock(*mine, listFd.get(), fileName, url); };
      return writes_ ? writes_(write) : write();
    } catch (...) {
      return false;
    }
  }

  bool saveTimedOut() const override { return timedOut_; }

  // Nothing to forget: every call reads the files afresh.
  void reset() override {}

 private:
  // Without search texts, every reminder.
  void fetch(const std::shared_ptr<Predicate>& predicate, std::shared_ptr<const SearchTexts> texts,
             FetchCompletion completion) {
    auto mine = std::dynamic_pointer_cast<const LinuxPredicate>(predicate);
    runOnWorker([root = root_, mine = std::move(mine), texts = std::move(texts), completion = std::move(completion)] {
      std::optional<ReminderList> reminders;
      if (mine) {
        try {
          reminders = fetchReminders(root, *mine, texts.get());
        } catch (...) {
          reminders.reset();  // out of memory or threads: answer with no array
        }
      }
      completion(reminders);
    });
  }

  // Whether the item, as it now stands, already carries url: a save then
  // has nothing left to do, and the reminder takes what the file holds.
  static bool carriesNow(int listFd, const std::string& fileName, LinuxReminder& mine,
                         const std::optional<std::string>& url) {
    std::optional<FileContents> now = readItemFile(listFd, fileName);
    if (!now) return false;
    std::optional<ItemFields> fields = alreadyCarries(now->bytes, url);
    if (!fields) return false;
    mine.saved(std::move(now->bytes), std::move(*fields));
    return true;
  }

  void answerAccess(AccessCompletion completion) {
    runOnWorker([root = root_, completion = std::move(completion)] { completion(accessGranted(root->path), nullptr); });
  }

  // Answers come on a thread of the store's own, as the platform's do; the
  // store joins them all before it goes away.
  void runOnWorker(std::function<void()> job) {
    std::lock_guard lock(threadsMutex_);
    threads_.emplace_back(std::move(job));
  }

  // The rest of a save once the list's lock is held: the leftovers
  // cleared, the file checked and swapped.
  bool writeUnderLock(LinuxReminder& mine, int listFd, const std::string& fileName,
                      const std::optional<std::string>& url) {
    // Without the item there is nothing to judge a leftover against, so
    // it is kept (moved aside) rather than thrown away.
    const std::string temporary = clearLeftovers(listFd, fileName, [&](std::string_view left) {
      std::optional<FileContents> item = readItemFile(listFd, fileName);
      return item && differInTheLinkAlone(left, item->bytes);
    });
    std::optional<HeldFile> current = holdItemFile(listFd, fileName);
    if (!current) return false;
    // Compared where it stands: an item may be large, and an unchanged one
    // (the usual case) need not be read into memory a second time.
    switch (holdsExactly(current->fd.get(), mine.bytes())) {
      case Holds::kUnreadable:
        return false;
      case Holds::kOther:
        // Changed since it was read: left alone, unless it already
        // carries this very link.
        return carriesNow(listFd, fileName, mine, url);
      case Holds::kExactly:
        break;
    }
    // Already as asked: this very link, or no link for a clearing.
    const bool asAsked = url ? urlIs(mine.bytes(), mine.fields(), *url) : !mine.fields().urlAt;
    if (mine.fields().isReminder && asAsked) return true;
    // Made read-only by its owner: left alone.
    if ((current->mode & S_IWUSR) == 0) return false;
    ItemFields fields;
    std::optional<std::string> updated =
        url ? reminderWithURL(mine.bytes(), *url, &fields) : reminderWithoutURL(mine.bytes(), &fields);
    if (!updated) return false;
    switch (replaceItemFile(listFd, fileName, temporary, *current, mine.bytes(), *updated)) {
      case Replaced::kYes:
        mine.saved(std::move(*updated), std::move(fields));
        return true;
      case Replaced::kSwappedBack:
        // The new content stood in place for an instant, and another
        // program may have read it then and built on it: whatever the file
        // holds now, this save did not put it there alone.
        return false;
      case Replaced::kNotSwapped:
      case Replaced::kChangedSince:
        break;
    }
    // Another program's file stayed in place; it may carry this very link.
    return carriesNow(listFd, fileName, mine, url);
  }

  std::shared_ptr<const StoreRoot> root_;
  StoreSteadyClock steadyClock_;
  SaveLockWait lockWait_;
  SaveRunner writes_;
  // The lists where a wait for the lock ran out: later saves there that
  // find it taken do not wait.
  std::set<std::string> spentLists_;
  bool timedOut_ = false;
  std::mutex threadsMutex_;
  std::vector<std::thread> threads_;
};

}  // namespace

std::optional<std::filesystem::path> remindersRoot(const char* xdgDataHome, const char* home) {
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
    return std::filesystem::path(xdgDataHome) / "reminders";
  }
  // A relative HOME would make the store depend on where the program
  // happens to run, so it counts as no HOME.
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".local/share/reminders";
  return std::nullopt;
}

std::unique_ptr<RemindersStore> makeLinuxRemindersStore(const std::optional<std::filesystem::path>& root,
                                                        SaveLockWait lockWait, SaveRunner writes) {
  return std::make_unique<LinuxRemindersStore>(root, lockWait, std::move(writes));
}

bool remindersAccessGranted(const std::optional<std::filesystem::path>& root) {
  return root && accessGranted(root->string());
}

}  // namespace linkstamp
