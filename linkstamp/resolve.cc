#include "resolve.h"

#include "note_lines.h"
#include "wait.h"

namespace linkstamp {
namespace {

// Shared by the waiting main thread and the fetch's answer, which may come
// after the wait has given up.
struct Search {
  bool done = false;
};

std::shared_ptr<CalendarItem> lookUpDirectly(RemindersStore& store, const Input& input, const std::string& rawId) {
  std::shared_ptr<CalendarItem> item;
  if (input.nativeId) item = store.calendarItemWithIdentifier(*input.nativeId);
  if (!item) item = store.calendarItemWithIdentifier(input.id);
  if (!item) item = store.calendarItemWithIdentifier(rawId);
  return item;
}

void search(Run& run, const Platform& platform) {
  RemindersStore& store = *run.store;
  const Input& input = *run.input;

  std::vector<std::shared_ptr<Calendar>> calendars;
  if (input.listId) {
    if (auto calendar = store.calendarWithIdentifier(*input.listId)) calendars.push_back(std::move(calendar));
  }
  auto predicate = store.predicateForRemindersInCalendars(calendars.empty() ? nullptr : &calendars);

  auto state = std::make_shared<Search>();
  MainQueue& mainQueue = platform.mainQueue;
  const TextEquality& text = platform.text;
  // The answer is matched where it arrives; only the result crosses to the
  // main thread.
  store.fetchRemindersForSearch(predicate, SearchHint{run.rawId, input.marker},
                                [state, &run, &mainQueue, &text, rawId = run.rawId,
                                 marker = input.marker](const std::optional<ReminderList>& reminders) {
                                  std::shared_ptr<Reminder> match =
                                      reminders ? firstMatch(*reminders, rawId, marker, text) : nullptr;
                                  mainQueue.post([state, &run, match] {
                                    run.reminder = match;
                                    state->done = true;
                                  });
                                });

  waitUntil(platform, [&] { return state->done; });
  if (!run.reminder) platform.process.fail(ErrorCode::kReceiptMissing);
}

}  // namespace

std::string removeReminderPrefix(std::string_view id) {
  std::string raw;
  raw.reserve(id.size());
  for (std::size_t at = 0; at < id.size();) {
    if (id.substr(at, kReminderPrefix.size()) == kReminderPrefix) {
      at += kReminderPrefix.size();
    } else {
      raw += id[at++];
    }
  }
  return raw;
}

std::shared_ptr<Reminder> firstMatch(const ReminderList& reminders, std::string_view rawId, std::string_view marker,
                                     const TextEquality& text) {
  for (const auto& reminder : reminders) {
    if (!reminder) continue;
    if (!rawId.empty()) {
      if (text.equal(reminder->calendarItemIdentifier(), rawId)) return reminder;
      if (auto external = reminder->calendarItemExternalIdentifier(); external && text.equal(*external, rawId)) {
        return reminder;
      }
    }
    if (!marker.empty() && notesHaveLine(reminder->notes().value_or(""), marker, text)) return reminder;
  }
  return nullptr;
}

void resolveReminder(Run& run, const Platform& platform) {
  run.rawId = removeReminderPrefix(run.input->id);
  run.reminder = nullptr;
  if (auto item = lookUpDirectly(*run.store, *run.input, run.rawId)) {
    if (Reminder* reminder = item->asReminder()) {
      run.reminder = std::shared_ptr<Reminder>(item, reminder);
      return;
    }
    // An item of another kind ends the lookups; the search may still find
    // the reminder by its identifiers or its marker line.
  }
  search(run, platform);
}

}  // namespace linkstamp
