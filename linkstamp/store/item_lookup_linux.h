#pragma once
// Many lookups by identifier in one pass over the store's lists.
#include <memory>
#include <string>
#include <vector>

#include "reminder_linux.h"

namespace linkstamp {

// For each identifier, the item the store's calendarItemWithIdentifier
// gives: the first list, in the lists' order, whose file of that name holds
// an item. Each list's directory is read once, whatever the number of
// identifiers, so a lookup that finds nothing costs no call per list.
std::vector<std::shared_ptr<CalendarItem>> itemsWithIdentifiers(const std::shared_ptr<const StoreRoot>& root,
                                                                const std::vector<std::string>& identifiers);

}  // namespace linkstamp
