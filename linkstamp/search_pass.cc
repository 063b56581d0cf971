#include "search_pass.h"

#include <algorithm>
#include <unordered_map>

#include "note_lines.h"

namespace linkstamp {
namespace {

// The queries that look for each key.
using QueriesByKey = std::unordered_map<std::string, std::vector<std::size_t>>;

// Canonical decomposition turns each character into one or more, and no
// character takes more than four bytes, so a key is at least a quarter of its
// text's bytes (an ill-formed text's is longer than the text). A line longer
// than four times every marker's key has none of their keys: it is not
// given to the normaliser, which would copy it, however long the note.
constexpr std::size_t kMostShrink = 4;

}  // namespace

std::vector<std::shared_ptr<Reminder>> firstMatches(const ReminderList& reminders,
                                                    const std::vector<SearchQuery>& queries, const TextEquality& text) {
  QueriesByKey byIdentifier, byMarker;
  std::size_t open = 0;  // queries that look for something and have no match yet
  std::size_t longestMarkerKey = 0;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    const SearchQuery& query = queries[i];
    if (!query.rawId.empty()) byIdentifier[text.canonicalKey(query.rawId)].push_back(i);
    if (!query.marker.empty()) {
      std::string key = text.canonicalKey(query.marker);
      longestMarkerKey = std::max(longestMarkerKey, key.size());
      byMarker[std::move(key)].push_back(i);
    }
    if (!query.rawId.empty() || !query.marker.empty()) ++open;
  }

  std::vector<std::shared_ptr<Reminder>> matches(queries.size());
  for (const std::shared_ptr<Reminder>& reminder : reminders) {
    if (open == 0) break;
    if (!reminder) continue;
    std::optional<std::string> list;  // read only for a query kept to a list
    auto claim = [&](const QueriesByKey& index, std::string_view found) {
      auto hit = index.find(text.canonicalKey(found));
      if (hit == index.end()) return;
      for (std::size_t i : hit->second) {
        if (matches[i]) continue;
        if (const auto& only = queries[i].calendarIdentifier) {
          if (!list) list = reminder->calendarIdentifier();
          if (*list != *only) continue;
        }
        matches[i] = reminder;
        --open;
      }
    };
    if (!byIdentifier.empty()) {
      claim(byIdentifier, reminder->calendarItemIdentifier());
      if (auto external = reminder->calendarItemExternalIdentifier()) claim(byIdentifier, *external);
    }
    if (!byMarker.empty()) {
      anyNoteLine(reminder->notes().value_or(""), [&](std::string_view line) {
        if (line.size() <= kMostShrink * longestMarkerKey) claim(byMarker, line);
        return open == 0;
      });
    }
  }
  return matches;
}

}  // namespace linkstamp
