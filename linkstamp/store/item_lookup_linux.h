#pragma once
// Many lookups by identifier in one pass over the store's lists.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "reminder_linux.h"

namespace linkstamp {

// Up to this many file names are tried one by one in each list; more, and
// each list's folder is read once instead, which costs about as much as
// trying a few hundred names in a list of ten thousand items.
inline constexpr std::size_t kProbeAtMost = 256;

// For each identifier, the item the store's calendarItemWithIdentifier
// gives: the first list, in the lists' order, whose file of that name holds
// an item. The root's folder is read once, and each list's at most once,
// whatever the number of identifiers.
std::vector<std::shared_ptr<CalendarItem>> itemsWithIdentifiers(const std::shared_ptr<const StoreRoot>& root,
                                                                const std::vector<std::string>& identifiers,
                                                                std::size_t probeAtMost = kProbeAtMost);

}  // namespace linkstamp
