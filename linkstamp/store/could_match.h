#pragma once
// A test on a file's raw bytes that lets a search skip the files that cannot
// hold what it looks for, without reading them field by field. It must never
// skip a file that could match: when unsure, it says "could".
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "needle_set.h"
#include "reminders_store.h"

namespace linkstamp {

// What one or many searches look for, prepared once for every file tested.
class SearchTexts {
 public:
  explicit SearchTexts(const std::vector<SearchHint>& hints);

  // False only when the item file named itemIdentifier (its file name
  // without the suffix) and holding bytes is certainly no reminder whose
  // identifier or UID equals some hint's rawId, or one of whose note lines
  // equals some hint's marker, in the sense of whole-string equality up to
  // canonical equivalence. An empty rawId or marker matches nothing.
  bool couldMatch(std::string_view itemIdentifier, std::string_view bytes) const;

 private:
  bool looksForAnything_ = false;
  // Some text could hide in the raw bytes in another form: every file could
  // match.
  bool unsure_ = false;
  std::unordered_set<std::string> identifiers_;
  NeedleSet needles_;
};

// The same for one search.
bool couldMatch(std::string_view itemIdentifier, std::string_view bytes, const SearchHint& hint);

}  // namespace linkstamp
