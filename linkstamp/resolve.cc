#include "resolve.h"

#include <algorithm>
#include <unordered_map>

#include "answer_gate.h"
#include "search_pass.h"
#include "wait.h"

namespace linkstamp {
namespace {

// Shared by the waiting main thread and the fetch's answer, which may come
// after the wait has given up. The answer does its work through the gate;
// what it posts is read on the main thread, where abandoned is set.
struct Search {
  AnswerGate gate;
  bool abandoned = false;
  bool done = false;
  std::vector<std::shared_ptr<Reminder>> matches;
};

// The same for the answer to a batch's lookups by identifier.
struct Lookups {
  bool done = false;
  std::vector<std::shared_ptr<CalendarItem>> items;
};

// Leaves run.rawId set, and run.reminder when a lookup by identifier found
// a reminder.
void lookUpDirectly(Run& run) {
  RemindersStore& store = *run.store;
  const Input& input = *run.input;
  run.rawId = removeReminderPrefix(input.id);
  run.reminder = nullptr;
  std::shared_ptr<CalendarItem> item;
  if (input.nativeId) item = store.calendarItemWithIdentifier(*input.nativeId);
  if (!item) item = store.calendarItemWithIdentifier(input.id);
  if (!item) item = store.calendarItemWithIdentifier(run.rawId);
  // An item of another kind ends the lookups; the search may still find
  // the reminder by its identifiers or its marker line.
  if (Reminder* reminder = item ? item->asReminder() : nullptr)
    run.reminder = std::shared_ptr<Reminder>(item, reminder);
}

// Every run's lookups by identifier at once, each run's in the order a run
// of its own makes them, found in one call to the store, which may pass
// over its lists only once for them all. Leaves each run's rawId set, and
// its reminder as lookUpDirectly would. False when the store did not answer
// by the deadline.
bool lookUpAllDirectly(const std::vector<Run*>& runs, const Platform& platform, Seconds deadline) {
  std::vector<std::string> identifiers;
  std::unordered_map<std::string, std::size_t> slots;  // each identifier is asked for once
  std::vector<std::vector<std::size_t>> asked(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    Run& run = *runs[i];
    run.rawId = removeReminderPrefix(run.input->id);
    run.reminder = nullptr;
    auto ask = [&](const std::string& identifier) {
      auto [slot, added] = slots.try_emplace(identifier, identifiers.size());
      if (added) identifiers.push_back(identifier);
      asked[i].push_back(slot->second);
    };
    if (run.input->nativeId) ask(*run.input->nativeId);
    ask(run.input->id);
    ask(run.rawId);
  }

  auto state = std::make_shared<Lookups>();
  MainQueue& mainQueue = platform.mainQueue;
  runs.front()->store->fetchCalendarItemsWithIdentifiers(
      identifiers, [state, &mainQueue](std::vector<std::shared_ptr<CalendarItem>> items) {
        mainQueue.post([state, items = std::move(items)]() mutable {
          state->items = std::move(items);
          state->done = true;
        });
      });
  if (!waitUntilDeadline(platform, deadline, [&] { return state->done; })) return false;

  for (std::size_t i = 0; i < runs.size(); ++i) {
    for (std::size_t slot : asked[i]) {
      const std::shared_ptr<CalendarItem>& item = slot < state->items.size() ? state->items[slot] : nullptr;
      if (!item) continue;
      // As in lookUpDirectly, an item of another kind ends the lookups.
      if (Reminder* reminder = item->asReminder()) runs[i]->reminder = std::shared_ptr<Reminder>(item, reminder);
      break;
    }
  }
  return true;
}

// What one fetch must cover for runs that may each name a list: the lists
// they name, or every list when one names none (or a list that is not
// there). The queries keep each run to its own list only where the fetch
// covers more.
struct Scope {
  std::shared_ptr<Predicate> predicate;
  std::vector<SearchQuery> queries;
};

Scope scopeOf(const std::vector<Run*>& runs, RemindersStore& store) {
  std::vector<std::shared_ptr<Calendar>> calendars(runs.size());
  std::vector<std::optional<std::string>> lists(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Input& input = *runs[i]->input;
    if (input.listId) calendars[i] = store.calendarWithIdentifier(*input.listId);
    if (calendars[i]) lists[i] = calendars[i]->calendarIdentifier();
  }
  const bool oneScope = std::all_of(lists.begin(), lists.end(), [&](const auto& list) { return list == lists[0]; });
  const bool everyList = std::any_of(lists.begin(), lists.end(), [](const auto& list) { return !list; });

  Scope scope;
  std::vector<std::shared_ptr<Calendar>> chosen;
  for (std::size_t i = 0; i < runs.size() && !everyList; ++i) {
    if (std::none_of(chosen.begin(), chosen.end(),
                     [&](const auto& calendar) { return calendar->calendarIdentifier() == *lists[i]; })) {
      chosen.push_back(calendars[i]);
    }
  }
  scope.predicate = store.predicateForRemindersInCalendars(everyList ? nullptr : &chosen);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    scope.queries.push_back({runs[i]->rawId, runs[i]->input->marker, oneScope ? std::nullopt : lists[i]});
  }
  return scope;
}

// One search for runs whose direct lookups found nothing: leaves each run's
// reminder set to its match or null. False when the fetch did not answer by
// the deadline.
bool search(const std::vector<Run*>& runs, const Platform& platform, Seconds deadline) {
  RemindersStore& store = *runs.front()->store;
  Scope scope = scopeOf(runs, store);
  std::vector<SearchHint> hints;
  for (const SearchQuery& query : scope.queries) hints.push_back({query.rawId, query.marker});

  auto state = std::make_shared<Search>();
  MainQueue& mainQueue = platform.mainQueue;
  const TextEquality& text = platform.text;
  // The answer is matched where it arrives, under the gate; only the result
  // crosses to the main thread, and only into the shared state, which
  // outlives a wait that gave up.
  std::shared_ptr<FetchRequest> fetch = store.fetchRemindersForSearches(
      scope.predicate, hints,
      [state, &mainQueue, &text, queries = std::move(scope.queries)](const std::optional<ReminderList>& reminders) {
        state->gate.pass([&] {
          auto matches = reminders ? firstMatches(*reminders, queries, text)
                                   : std::vector<std::shared_ptr<Reminder>>(queries.size());
          mainQueue.post([state, matches = std::move(matches)] {
            if (state->abandoned) return;
            state->matches = matches;
            state->done = true;
          });
        });
      });

  if (!waitUntilDeadline(platform, deadline, [&] { return state->done; })) {
    // A batch goes on to its saves, which must not meet the matching pass
    // on the store's own thread. Cancelling alone would not do: it stops an
    // answer not yet begun, not one under way. Closing the gate waits that
    // one out and turns any later one into nothing; a result it posted is
    // dropped on arrival.
    state->abandoned = true;
    state->gate.close();
    store.cancelFetchRequest(fetch);
    return false;
  }
  for (std::size_t i = 0; i < runs.size(); ++i) runs[i]->reminder = state->matches[i];
  return true;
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
  return firstMatches(reminders, {{std::string(rawId), std::string(marker), std::nullopt}}, text).front();
}

std::vector<std::optional<ErrorCode>> resolveReminders(const std::vector<Run*>& runs, const Platform& platform) {
  // The lookups and the search share one limit.
  const Seconds deadline = platform.clock.now() + kWaitLimit;
  const bool looked = lookUpAllDirectly(runs, platform, deadline);
  std::vector<Run*> searching;
  for (Run* run : runs) {
    if (looked && !run->reminder) searching.push_back(run);
  }
  const bool answered = looked && (searching.empty() || search(searching, platform, deadline));
  std::vector<std::optional<ErrorCode>> outcomes(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!runs[i]->reminder) outcomes[i] = answered ? ErrorCode::kReceiptMissing : ErrorCode::kTimeout;
  }
  return outcomes;
}

std::optional<ErrorCode> resolveReminder(Run& run, const Platform& platform) {
  lookUpDirectly(run);
  if (run.reminder) return std::nullopt;
  if (!search({&run}, platform, platform.clock.now() + kWaitLimit)) return ErrorCode::kTimeout;
  if (!run.reminder) return ErrorCode::kReceiptMissing;
  return std::nullopt;
}

}  // namespace linkstamp
