#pragma once
// The search's matching: one pass over the fetched reminders answers every
// request that needed the search, however many there are.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reminders_store.h"
#include "text_equality.h"

namespace linkstamp {

struct SearchQuery {
  std::string rawId;
  std::string marker;
  // Keeps the query to the reminders of this list, when the fetch covered
  // more lists than the query's own; none takes every reminder fetched.
  std::optional<std::string> calendarIdentifier;
};

// For each query, the first reminder, in the given order, whose identifier
// or external identifier equals its rawId, or one of whose note lines
// equals its marker; null when none does. An empty rawId or marker takes no
// part: the one would match a reminder with an empty UID that the request
// never named, the other every reminder without notes. Texts are compared
// through their canonical keys, so each reminder's texts are read and keyed
// once, whatever the number of queries.
std::vector<std::shared_ptr<Reminder>> firstMatches(const ReminderList& reminders,
                                                    const std::vector<SearchQuery>& queries, const TextEquality& text);

}  // namespace linkstamp
