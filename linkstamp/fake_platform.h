#pragma once
// In-process fakes of everything a run needs, with a clock that only moves
// when the run waits, so a 25-second limit costs no real time.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "date_components.h"
#include "mode.h"
#include "platform.h"

namespace linkstamp::testing {

// Thrown by FakeProcess::fail so a test sees how the run ended.
struct RunFailed {
  ErrorCode code;
};

// Thrown by FakeProcess::end.
struct RunEnded {
  int status;
};

class FakeProcess final : public Process {
 public:
  std::optional<std::string> input = std::string();
  std::string stdoutBytes;
  int replyWrites = 0;
  bool replyWritable = true;
  // Told of each write, before it counts: a test can log it beside the
  // store's calls or refuse the next one.
  std::function<void(std::string_view bytes)> onWrite;
  std::optional<int> endedWith;

  std::optional<std::string> readAllInput() override { return input; }
  bool writeReply(std::string bytes) override;
  [[noreturn]] void fail(ErrorCode code) override { throw RunFailed{code}; }
  [[noreturn]] void end(int status) override {
    endedWith = status;
    throw RunEnded{status};
  }
};

class FakeClock final : public Clock {
 public:
  Seconds t{1000.0};
  Seconds now() const override { return t; }
};

// Blocks posted by the run, plus blocks the fake store schedules to arrive at
// a given fake time. runFor moves the clock by the slice and runs whatever
// has arrived by then.
class FakeMainQueue final : public MainQueue {
 public:
  explicit FakeMainQueue(FakeClock& clock) : clock_(clock) {}
  void post(std::function<void()> block) override;
  void postAt(Seconds when, std::function<void()> block);
  void runFor(Seconds slice) override;
  int slices() const { return slices_; }

 private:
  struct Timed {
    Seconds when;
    std::function<void()> block;
  };
  FakeClock& clock_;
  std::mutex mutex_;
  std::vector<Timed> pending_;
  int slices_ = 0;
};

class FakeOsVersion final : public OsVersionSource {
 public:
  OsVersion version{14, 0, 0};
  OsVersion running() const override { return version; }
};

// Accepts anything without a space; the scheme is the text before the first
// colon when it looks like one.
class FakeLinkParser final : public LinkParser {
 public:
  std::shared_ptr<const Link> parse(const std::string& text) const override;
  // How many of the links it made are held still.
  int held() const { return *held_; }
  // Plays a parser that rejects a text it accepted before: called on each
  // text the rule above accepts, true rejects it.
  std::function<bool(const std::string& text)> refuse;

 private:
  std::shared_ptr<int> held_ = std::make_shared<int>(0);
};

// Byte equality, except that "e" + U+0301 and U+00E9 are the same letter.
class FakeTextEquality final : public TextEquality {
 public:
  bool equal(std::string_view a, std::string_view b) const override;
  std::string canonicalKey(std::string_view text) const override;
};

// Told of every read of a fake reminder; counts and holds the reads made by
// an answer under way (Answer::kUnderWayAtCancel), on its own thread.
void noteReminderRead();

class FakeReminder final : public Reminder {
 public:
  std::string identifier;
  std::optional<std::string> external;
  std::optional<std::string> notesText;
  std::optional<std::string> url;
  std::string list;  // the name of the list that holds it
  // Counts the changes saved to the stored item, a save's and any other
  // writer's (bump it to play another writer).
  int version = 0;
  // A copy that a store handing out copies made, the item it was made
  // from, and that item's version when it was.
  FakeReminder* original = nullptr;
  int versionRead = 0;

  std::string calendarItemIdentifier() const override {
    noteReminderRead();
    return identifier;
  }
  std::optional<std::string> calendarItemExternalIdentifier() const override {
    noteReminderRead();
    return external;
  }
  std::optional<std::string> notes() const override {
    noteReminderRead();
    return notesText;
  }
  // A change made with setURL and neither saved nor rolled back, and the
  // link before it.
  bool changed = false;
  std::optional<std::string> urlBefore;

  std::optional<std::string> URL() const override {
    noteReminderRead();
    return url;
  }
  void setURL(const Link& link) override;
  // EKCalendarItem.h: "@property(nonatomic, copy, nullable) NSURL *URL":
  // nil takes the link off. Pending as setURL's change is, until saved or
  // rolled back.
  void clearURL() override;
  // EKObject.h: "If this object is not new, this method will unload dirty
  // state only."
  void rollback() override;
  std::string calendarIdentifier() const override {
    noteReminderRead();
    return list;
  }

  // The details as EventKit keeps them, turned into ReminderDetails the way
  // the Mac backend turns them:
  //  - EKCalendarItem.h:77, title is null_unspecified: none plays nil.
  //  - EKReminder.h:53, "you may encounter the case where isCompleted is
  //    YES, but completionDate is nil": the two are set apart here.
  //  - EKReminder.h:42, "A nil time zone represents a floating date.
  //    Setting a date component without a hour, minute and second component
  //    will set allDay to YES"; NSCalendar.h:396, "Undefined fields have
  //    ... the value NSDateComponentUndefined": a due date is its fields,
  //    kComponentUndefined where it has none.
  //  - EKCalendarItem.h:82, lastModifiedDate is nullable.
  // Dates are NSDate's timeIntervalSince1970 (NSDate.h:32).
  std::optional<std::string> title;
  bool completed = false;
  std::optional<double> completionDate;
  std::optional<DateComponentFields> dueDateComponents;
  std::string listTitle;  // the EKCalendar's title
  std::optional<double> lastModifiedDate;
  std::optional<ReminderDetails> details() const override;
};

class FakeEvent final : public CalendarItem {
 public:
  Reminder* asReminder() override { return nullptr; }
};

// How the fake store answers a request for access or a fetch. kAtNextSave
// plays an answer that EventKit's queue delivers after the wait has given
// up, while the main thread saves: at the start of the next save.
// kUnderWayAtCancel (fetches only) plays one that EventKit's queue has
// already begun when the wait ends: the completion starts on a thread of
// its own before the fetch returns, and its first read of a reminder holds
// it there until the fetch is cancelled, or for kUnderWayHold of real time,
// whichever comes first; the cancel does not stop it (see FakeStore).
enum class Answer { kNow, kLater, kNever, kOnOtherThread, kAtNextSave, kUnderWayAtCancel };

// Real time, since the thread that would end the hold may be blocked and
// give no sign: short, and spent only when nothing ends the hold sooner.
inline constexpr std::chrono::milliseconds kUnderWayHold{200};

struct FakeStoreState {
  // Access. An answer makes the status determined, as the system's does.
  AuthorizationStatus status = AuthorizationStatus::kDetermined;
  bool grant = true;
  bool withError = false;
  Answer accessAnswer = Answer::kNow;
  Seconds answerDelay{1.0};
  // Items by identifier, and lists in fetch order.
  std::map<std::string, std::shared_ptr<CalendarItem>> items;
  // How a batch's lookups by identifier, all asked at once, are answered.
  Answer lookupsAnswer = Answer::kNow;
  std::vector<std::pair<std::string, std::vector<std::shared_ptr<FakeReminder>>>> lists;
  Answer fetchAnswer = Answer::kNow;
  bool fetchAnswersNoArray = false;
  bool saveSucceeds = true;
  // Hand out a copy of a stored reminder at every lookup and fetch, as the
  // platforms' stores do, so that a save of a copy made before the item
  // changed is refused; otherwise the stored reminders themselves.
  bool handsOutCopies = false;
  // Called at the start of each save with the identifier saved: where
  // another writer may step in.
  std::function<void(const std::string& identifier)> beforeSave;
  bool saveTimesOut = false;  // a failed save gave up waiting for its turn
  // Identifiers whose saves fail, whatever saveSucceeds says.
  std::set<std::string> refusedSaves;

  // What the run did. calls holds the requests, lookups, fetch
  // cancellations, resets and saves in their order.
  int storesMade = 0;
  int accessRequests = 0;
  int fetches = 0;
  int fetchAnswers = 0;  // completions called
  std::vector<std::string> calls;
  std::thread::id resetThread;
  std::vector<std::string> lookups;
  std::vector<std::string> fetchedLists;  // empty name: every list
  std::vector<SearchHint> searchHints;
  int saves = 0;
  std::vector<std::string> savedIdentifiers;  // of every save asked for, refused ones too
  bool answeredOffMainThread = false;
  // An answer under way (kUnderWayAtCancel): its reads of reminders, those
  // made once the fetch was cancelled, whether one of its reads was still
  // under way when the cancel came, and the saves made while one was.
  int answerReads = 0;
  int answerReadsAfterCancel = 0;
  bool answerReadingAtCancel = false;
  int savesDuringAnswer = 0;
};

// The store keeps these contracts of EventKit's, which the core relies on
// (the quotes are EKEventStore.h's unless said):
//  - A lookup by identifier answers an item of either kind, or none
//    (calendarItemWithIdentifier: "Returns either a reminder or the first
//    occurrence of an event"; FakeEvent is the event).
//  - The access status is read without a store, and an answer to a request
//    decides it ("You can check the current access status for an entity
//    type using +authorizationStatusForEntityType:", a class method).
//  - A fetch answers later, on a thread of the store's choosing
//    (fetchRemindersMatchingPredicate:completion: "fetches reminders
//    asynchronously"), and a cancelled fetch never answers
//    (cancelFetchRequest: "Once called, the completion block specified in
//    fetchReminders... will not be called"). An answer that comes after the
//    wait gave up still reaches the run unless the fetch was cancelled. The
//    header promises nothing of a completion already running: one under
//    way (kUnderWayAtCancel) runs on to its end, and the cancel returns
//    without waiting for it.
//  - A change made to an object and not saved (its save failed) stays
//    pending on it, and the next commit, which every save with commit YES
//    makes, writes it (commit: "Commits pending changes to
//    the database"), unless the object was rolled back (EKObject.h rollback:
//    "unload dirty state only"). Kept apart from the stored item only with
//    handsOutCopies; otherwise the object is the stored item.
struct UnderWayAnswer;

class FakeStore final : public RemindersStore {
 public:
  FakeStore(FakeStoreState& state, FakeMainQueue& queue, FakeClock& clock) : s_(state), queue_(queue), clock_(clock) {}
  ~FakeStore() override;

  AuthorizationStatus authorizationStatusForReminders() const override { return s_.status; }
  void requestFullAccessToReminders(AccessCompletion completion) override;
  void requestAccessToEntityType(int entityType, AccessCompletion completion) override;
  std::shared_ptr<CalendarItem> calendarItemWithIdentifier(const std::string& identifier) override;
  void fetchCalendarItemsWithIdentifiers(const std::vector<std::string>& identifiers,
                                         ItemsCompletion completion) override;
  std::shared_ptr<Calendar> calendarWithIdentifier(const std::string& identifier) override;
  std::shared_ptr<Predicate> predicateForRemindersInCalendars(
      const std::vector<std::shared_ptr<Calendar>>* calendars) override;
  std::shared_ptr<FetchRequest> fetchRemindersMatchingPredicate(std::shared_ptr<Predicate> predicate,
                                                                FetchCompletion completion) override;
  std::shared_ptr<FetchRequest> fetchRemindersForSearches(std::shared_ptr<Predicate> predicate,
                                                          const std::vector<SearchHint>& hints,
                                                          FetchCompletion completion) override;
  void cancelFetchRequest(const std::shared_ptr<FetchRequest>& request) override;
  bool saveReminder(Reminder& reminder, bool commit) override;
  bool saveTimedOut() const override { return !s_.saveSucceeds && s_.saveTimesOut; }
  void reset() override;

 private:
  void answer(Answer how, std::function<void()> call);
  void answerAccess(const AccessCompletion& completion);
  std::shared_ptr<Reminder> handOut(const std::shared_ptr<FakeReminder>& stored);
  // What a commit writes besides the reminder saved: every change pending
  // on a copy handed out.
  void writePendingChanges();
  FakeStoreState& s_;
  FakeMainQueue& queue_;
  FakeClock& clock_;
  std::vector<std::weak_ptr<FakeReminder>> handedOut_;
  // Answers held for the next save (kAtNextSave).
  std::vector<std::function<void()>> atNextSave_;
  // The answer under way, joined when the store goes.
  std::shared_ptr<UnderWayAnswer> underWay_;
};

// A whole fake platform with a request already on standard input.
struct FakeWorld {
  FakeProcess process;
  FakeClock clock;
  FakeMainQueue queue{clock};
  FakeOsVersion os;
  FakeLinkParser links;
  FakeTextEquality text;
  FakeStoreState store;
  // Whether the host has gone, as the run asks it before each save.
  bool hostGone = false;

  Platform platform();
  // Runs linkstamp with no arguments; the error code when it failed.
  std::optional<ErrorCode> run();
  // Runs linkstamp in the mode; the error code when it failed.
  std::optional<ErrorCode> run(Mode mode);
  // As the system would report it: not determined until an access request
  // has been answered, then the answer.
  AccessStatus accessStatus() const;
  std::shared_ptr<FakeReminder> addReminder(const std::string& list, const std::string& identifier);
};

}  // namespace linkstamp::testing
