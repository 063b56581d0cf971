/*
 * Turns one file of an open list into an item through checks in a fixed order: the name, the read,
 * a search test on the raw bytes, then the parse.
 */
#include "reminder_linux.h"

#include "item_file_linux.h"
#include "store_layout_linux.h"

namespace linkstamp {

std::shared_ptr<CalendarItem> loadItem(const std::shared_ptr<const StoreRoot>& root, int listFd,
                                       const std::string& list, const std::string& fileName,
                                       const SearchTexts* searching) {
  std::string_view identifier = layout::identifierOfFile(fileName);
  if (identifier.empty()) return nullptr;
  std::optional<FileContents> file = readItemFile(listFd, fileName);
  if (!file) return nullptr;
  if (searching != nullptr && !searching->couldMatch(identifier, file->bytes)) return nullptr;
  std::optional<ItemFields> fields = parseItem(file->bytes);
  if (!fields) return nullptr;
  // An event still counts as an item, so a lookup by identifier stops at it while a fetch drops
  // it.
  if (!fields->isReminder) return std::make_shared<LinuxOtherItem>();
  return std::make_shared<LinuxReminder>(root, list, std::string(identifier), std::move(file->bytes),
                                         std::move(*fields));
}

}  // namespace linkstamp
