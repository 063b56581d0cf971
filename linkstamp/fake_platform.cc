#include "fake_platform.h"

#include <algorithm>
#include <condition_variable>

#include "driver.h"

namespace linkstamp::testing {

bool FakeProcess::writeReply(std::string bytes) {
  if (onWrite) onWrite(bytes);
  ++replyWrites;
  if (!replyWritable) return false;
  stdoutBytes.append(bytes);
  return true;
}

void FakeMainQueue::post(std::function<void()> block) {
  std::lock_guard lock(mutex_);
  pending_.push_back({Seconds{0}, std::move(block)});
}

void FakeMainQueue::postAt(Seconds when, std::function<void()> block) {
  std::lock_guard lock(mutex_);
  pending_.push_back({when, std::move(block)});
}

void FakeMainQueue::runFor(Seconds slice) {
  ++slices_;
  clock_.t += slice;
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(mutex_);
    auto later = std::stable_partition(pending_.begin(), pending_.end(),
                                       [&](const Timed& timed) { return timed.when > clock_.t; });
    for (auto it = later; it != pending_.end(); ++it) due.push_back(std::move(it->block));
    pending_.erase(later, pending_.end());
  }
  for (auto& block : due) block();
}

namespace {

class FakeLink final : public Link {
 public:
  FakeLink(std::string text, std::shared_ptr<int> held) : text_(std::move(text)), held_(std::move(held)) { ++*held_; }
  ~FakeLink() override { --*held_; }
  FakeLink(const FakeLink&) = delete;
  FakeLink& operator=(const FakeLink&) = delete;
  std::optional<std::string> scheme() const override {
    auto colon = text_.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    return text_.substr(0, colon);
  }
  std::string absoluteString() const override { return text_; }

 private:
  std::string text_;
  std::shared_ptr<int> held_;
};

class FakeCalendar final : public Calendar {
 public:
  explicit FakeCalendar(std::string name) : name(std::move(name)) {}
  std::string calendarIdentifier() const override { return name; }
  std::string name;
};

class FakePredicate final : public Predicate {
 public:
  std::vector<std::string> lists;  // empty: every list
};

class FakeFetch final : public FetchRequest {
 public:
  bool cancelled = false;
};

// How fetchedLists names a fetch's lists: "" for every list.
std::string namesOf(const std::vector<std::string>& lists) {
  std::string names;
  for (const std::string& list : lists) names += (names.empty() ? "" : ",") + list;
  return names;
}

std::string composeAcute(std::string s) {
  const std::string decomposed = "e\xCC\x81", composed = "\xC3\xA9";
  for (auto at = s.find(decomposed); at != std::string::npos; at = s.find(decomposed, at)) {
    s.replace(at, decomposed.size(), composed);
  }
  return s;
}

}  // namespace

std::shared_ptr<const Link> FakeLinkParser::parse(const std::string& text) const {
  if (text.find(' ') != std::string::npos || (refuse && refuse(text))) return nullptr;
  return std::make_shared<FakeLink>(text, held_);
}

bool FakeTextEquality::equal(std::string_view a, std::string_view b) const {
  return composeAcute(std::string(a)) == composeAcute(std::string(b));
}

std::string FakeTextEquality::canonicalKey(std::string_view text) const { return composeAcute(std::string(text)); }

void FakeReminder::setURL(const Link& link) {
  if (!changed) urlBefore = url;
  changed = true;
  url = link.absoluteString();
}

void FakeReminder::clearURL() {
  if (!changed) urlBefore = url;
  changed = true;
  url.reset();
}

void FakeReminder::rollback() {
  if (changed) url = urlBefore;
  changed = false;
}

std::optional<ReminderDetails> FakeReminder::details() const {
  noteReminderRead();
  ReminderDetails out;
  out.title = title.value_or("");
  out.completed = completed;
  if (completionDate) out.completedAt = utcSecondsFromInterval(*completionDate);
  if (dueDateComponents) out.due = dueFromComponents(*dueDateComponents);
  out.listId = list;
  out.listTitle = listTitle;
  if (lastModifiedDate) out.modifiedAt = utcSecondsFromInterval(*lastModifiedDate);
  return out;
}

// A completion called on a thread of its own before its fetch returns.
struct UnderWayAnswer {
  explicit UnderWayAnswer(FakeStoreState& state) : state(state) {}
  FakeStoreState& state;  // its answer fields, while the thread runs
  std::mutex mutex;
  std::condition_variable changed;
  const FetchRequest* fetch = nullptr;
  bool begun = false;    // the completion has read a reminder
  bool reading = false;  // it is held inside that read
  bool running = true;   // the completion has not returned
  bool cancelled = false;
  std::thread thread;
};

namespace {

// The answer under way whose thread this is; none on every other thread.
thread_local UnderWayAnswer* answerOfThisThread = nullptr;

}  // namespace

void noteReminderRead() {
  UnderWayAnswer* answer = answerOfThisThread;
  if (!answer) return;
  std::unique_lock lock(answer->mutex);
  ++answer->state.answerReads;
  if (answer->cancelled) ++answer->state.answerReadsAfterCancel;
  if (answer->begun) return;
  answer->begun = true;
  answer->reading = true;
  answer->changed.notify_all();
  answer->changed.wait_for(lock, kUnderWayHold, [answer] { return answer->cancelled; });
  answer->reading = false;
}

FakeStore::~FakeStore() {
  if (underWay_ && underWay_->thread.joinable()) underWay_->thread.join();
}

void FakeStore::answer(Answer how, std::function<void()> call) {
  switch (how) {
    case Answer::kNow:
      call();
      break;
    case Answer::kLater:
      queue_.postAt(clock_.now() + s_.answerDelay, std::move(call));
      break;
    case Answer::kNever:
      break;
    case Answer::kAtNextSave:
      atNextSave_.push_back(std::move(call));
      break;
    case Answer::kUnderWayAtCancel:  // a fetch's only; anything else answers as below
    case Answer::kOnOtherThread: {
      const auto caller = std::this_thread::get_id();
      std::thread other([&, caller] {
        s_.answeredOffMainThread = std::this_thread::get_id() != caller;
        call();
      });
      other.join();
      break;
    }
  }
}

void FakeStore::answerAccess(const AccessCompletion& completion) {
  ++s_.accessRequests;
  answer(s_.accessAnswer, [this, completion] {
    s_.status = AuthorizationStatus::kDetermined;
    StoreError error;
    completion(s_.grant, s_.withError ? &error : nullptr);
  });
}

void FakeStore::requestFullAccessToReminders(AccessCompletion completion) {
  s_.calls.push_back("requestFullAccessToReminders");
  answerAccess(completion);
}

void FakeStore::requestAccessToEntityType(int entityType, AccessCompletion completion) {
  s_.calls.push_back("requestAccessToEntityType:" + std::to_string(entityType));
  answerAccess(completion);
}

std::shared_ptr<CalendarItem> FakeStore::calendarItemWithIdentifier(const std::string& identifier) {
  s_.calls.push_back("calendarItemWithIdentifier:" + identifier);
  s_.lookups.push_back(identifier);
  auto it = s_.items.find(identifier);
  if (it == s_.items.end()) return nullptr;
  if (auto stored = std::dynamic_pointer_cast<FakeReminder>(it->second)) return handOut(stored);
  return it->second;
}

void FakeStore::fetchCalendarItemsWithIdentifiers(const std::vector<std::string>& identifiers,
                                                  ItemsCompletion completion) {
  s_.calls.push_back("fetchCalendarItemsWithIdentifiers:" + std::to_string(identifiers.size()));
  s_.lookups.insert(s_.lookups.end(), identifiers.begin(), identifiers.end());
  answer(s_.lookupsAnswer, [this, identifiers, completion] {
    std::vector<std::shared_ptr<CalendarItem>> found;
    for (const std::string& identifier : identifiers) {
      auto it = s_.items.find(identifier);
      std::shared_ptr<CalendarItem> item = it == s_.items.end() ? nullptr : it->second;
      if (auto stored = std::dynamic_pointer_cast<FakeReminder>(item)) item = handOut(stored);
      found.push_back(std::move(item));
    }
    completion(std::move(found));
  });
}

std::shared_ptr<Reminder> FakeStore::handOut(const std::shared_ptr<FakeReminder>& stored) {
  if (!s_.handsOutCopies) return stored;
  auto copy = std::make_shared<FakeReminder>(*stored);
  copy->original = stored.get();
  copy->versionRead = stored->version;
  copy->changed = false;
  handedOut_.push_back(copy);
  return copy;
}

std::shared_ptr<Calendar> FakeStore::calendarWithIdentifier(const std::string& identifier) {
  for (const auto& [name, reminders] : s_.lists) {
    if (name == identifier) return std::make_shared<FakeCalendar>(name);
  }
  return nullptr;
}

std::shared_ptr<Predicate> FakeStore::predicateForRemindersInCalendars(
    const std::vector<std::shared_ptr<Calendar>>* calendars) {
  auto predicate = std::make_shared<FakePredicate>();
  if (calendars) {
    for (const auto& calendar : *calendars) predicate->lists.push_back(static_cast<FakeCalendar&>(*calendar).name);
  }
  return predicate;
}

std::shared_ptr<FetchRequest> FakeStore::fetchRemindersForSearches(std::shared_ptr<Predicate> predicate,
                                                                   const std::vector<SearchHint>& hints,
                                                                   FetchCompletion completion) {
  // Answers with every reminder, as a store that cannot use the hints does.
  s_.searchHints.insert(s_.searchHints.end(), hints.begin(), hints.end());
  return fetchRemindersMatchingPredicate(std::move(predicate), std::move(completion));
}

std::shared_ptr<FetchRequest> FakeStore::fetchRemindersMatchingPredicate(std::shared_ptr<Predicate> predicate,
                                                                         FetchCompletion completion) {
  const std::vector<std::string> lists = static_cast<FakePredicate&>(*predicate).lists;
  ++s_.fetches;
  s_.fetchedLists.push_back(namesOf(lists));
  auto fetch = std::make_shared<FakeFetch>();
  if (s_.fetchAnswer == Answer::kUnderWayAtCancel) {
    ReminderList found;
    for (const auto& [name, reminders] : s_.lists) {
      if (!lists.empty() && std::find(lists.begin(), lists.end(), name) == lists.end()) continue;
      for (const auto& reminder : reminders) found.push_back(handOut(reminder));
    }
    ++s_.fetchAnswers;
    auto underWay = std::make_shared<UnderWayAnswer>(s_);
    underWay->fetch = fetch.get();
    underWay_ = underWay;
    underWay->thread = std::thread([underWay, completion, found = std::move(found)] {
      answerOfThisThread = underWay.get();
      completion(found);
      answerOfThisThread = nullptr;
      std::lock_guard lock(underWay->mutex);
      underWay->running = false;
      underWay->changed.notify_all();
    });
    // Under way before the run can wait for it.
    std::unique_lock lock(underWay->mutex);
    underWay->changed.wait(lock, [&] { return underWay->begun || !underWay->running; });
    return fetch;
  }
  answer(s_.fetchAnswer, [this, fetch, lists, completion] {
    if (fetch->cancelled) return;
    ++s_.fetchAnswers;
    if (s_.fetchAnswersNoArray) return completion(std::nullopt);
    ReminderList found;
    for (const auto& [name, reminders] : s_.lists) {
      if (!lists.empty() && std::find(lists.begin(), lists.end(), name) == lists.end()) continue;
      for (const auto& reminder : reminders) found.push_back(handOut(reminder));
    }
    completion(found);
  });
  return fetch;
}

void FakeStore::cancelFetchRequest(const std::shared_ptr<FetchRequest>& request) {
  s_.calls.push_back("cancelFetchRequest");
  if (request) static_cast<FakeFetch&>(*request).cancelled = true;
  if (underWay_ && request && underWay_->fetch == request.get()) {
    // Not waited for: EventKit stops only a completion not yet begun.
    std::lock_guard lock(underWay_->mutex);
    underWay_->cancelled = true;
    // What the completion does after its match (handing the result on)
    // touches no reminder, so only a read under way counts.
    if (underWay_->reading) s_.answerReadingAtCancel = true;
    underWay_->changed.notify_all();
  }
}

bool FakeStore::saveReminder(Reminder& reminder, bool commit) {
  std::vector<std::function<void()>> answers = std::move(atNextSave_);
  atNextSave_.clear();
  for (auto& late : answers) late();
  if (underWay_) {
    std::lock_guard lock(underWay_->mutex);
    if (underWay_->reading) ++s_.savesDuringAnswer;
  }
  s_.calls.push_back(commit ? "saveReminder:commit" : "saveReminder");
  ++s_.saves;
  s_.savedIdentifiers.push_back(reminder.calendarItemIdentifier());
  if (s_.beforeSave) s_.beforeSave(reminder.calendarItemIdentifier());
  if (!s_.saveSucceeds || s_.refusedSaves.count(reminder.calendarItemIdentifier()) != 0) return false;
  auto& copy = static_cast<FakeReminder&>(reminder);
  if (copy.original == nullptr) {
    copy.changed = false;
    return true;
  }
  // Refused when the item changed since this copy was read, as the
  // platforms' stores refuse it.
  if (copy.original->version != copy.versionRead) return false;
  copy.original->url = copy.url;
  copy.versionRead = ++copy.original->version;
  copy.changed = false;
  if (commit) writePendingChanges();
  return true;
}

void FakeStore::writePendingChanges() {
  for (const auto& handed : handedOut_) {
    const std::shared_ptr<FakeReminder> copy = handed.lock();
    if (!copy || !copy->changed) continue;
    // Written as it stands, over whatever the item holds now.
    copy->original->url = copy->url;
    copy->versionRead = ++copy->original->version;
    copy->changed = false;
  }
}

void FakeStore::reset() {
  s_.calls.push_back("reset");
  s_.resetThread = std::this_thread::get_id();
}

Platform FakeWorld::platform() {
  return Platform{process,
                  queue,
                  clock,
                  os,
                  links,
                  text,
                  [this]() -> std::unique_ptr<RemindersStore> {
                    ++store.storesMade;
                    return std::make_unique<FakeStore>(store, queue, clock);
                  },
                  [this] { return accessStatus(); },
                  [this] { return hostGone; }};
}

std::optional<ErrorCode> FakeWorld::run() {
  try {
    runLinkstamp(platform());
    return std::nullopt;
  } catch (const RunFailed& failed) {
    return failed.code;
  }
}

std::optional<ErrorCode> FakeWorld::run(Mode mode) {
  try {
    runMode(mode, platform());
    return std::nullopt;
  } catch (const RunFailed& failed) {
    return failed.code;
  } catch (const RunEnded&) {
    return std::nullopt;
  }
}

AccessStatus FakeWorld::accessStatus() const {
  if (store.status == AuthorizationStatus::kNotDetermined) return AccessStatus::kNotDetermined;
  return store.grant ? AccessStatus::kFullAccess : AccessStatus::kDenied;
}

std::shared_ptr<FakeReminder> FakeWorld::addReminder(const std::string& list, const std::string& identifier) {
  auto reminder = std::make_shared<FakeReminder>();
  reminder->identifier = identifier;
  reminder->list = list;
  auto it =
      std::find_if(store.lists.begin(), store.lists.end(), [&](const auto& entry) { return entry.first == list; });
  if (it == store.lists.end()) {
    store.lists.push_back({list, {}});
    it = std::prev(store.lists.end());
  }
  it->second.push_back(reminder);
  store.items[identifier] = reminder;
  return reminder;
}

}  // namespace linkstamp::testing
