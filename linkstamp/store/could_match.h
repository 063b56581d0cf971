#pragma once
// A test on a file's raw bytes that lets a search skip the files that cannot
// hold what it looks for, without reading them field by field. It must never
// skip a file that could match: when unsure, it says "could".
#include <string_view>

#include "reminders_store.h"

namespace linkstamp {

// False only when the item file named itemIdentifier (its file name without
// the suffix) and holding bytes is certainly no reminder whose identifier or
// UID equals hint.rawId, or one of whose note lines equals hint.marker, in
// the sense of whole-string equality up to canonical equivalence. An empty
// rawId or marker matches nothing.
bool couldMatch(std::string_view itemIdentifier, std::string_view bytes, const SearchHint& hint);

}  // namespace linkstamp
