#include "item_lookup_linux.h"

#include <functional>
#include <string_view>
#include <unordered_map>

#include "parallel_indices.h"
#include "store_layout_linux.h"

namespace linkstamp {
namespace {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

}  // namespace

std::vector<std::shared_ptr<CalendarItem>> itemsWithIdentifiers(const std::shared_ptr<const StoreRoot>& root,
                                                                const std::vector<std::string>& identifiers,
                                                                std::size_t probeAtMost) {
  std::vector<std::shared_ptr<CalendarItem>> items(identifiers.size());
  // The identifiers asked for under each file name, found by a name read
  // from a folder without a copy of it.
  std::unordered_map<std::string, std::vector<std::size_t>, NameHash, std::equal_to<>> wanted;
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    std::string fileName = layout::itemFileName(identifiers[i]);
    if (!fileName.empty()) wanted[std::move(fileName)].push_back(i);
  }
  if (wanted.empty()) return items;
  UniqueFd rootFd = layout::openRoot(root->path);
  if (!rootFd) return items;

  // Every file asked for, in the lists' order; each is read on its own, in
  // parallel, and the first that holds an item answers its name.
  struct Found {
    std::string list;
    int listFd;
    const std::string* fileName;
    std::shared_ptr<CalendarItem> item;
  };
  std::vector<UniqueFd> listFds;
  std::vector<Found> found;
  const bool probe = wanted.size() <= probeAtMost;
  auto isWanted = [&](std::string_view name) { return wanted.find(name) != wanted.end(); };
  for (const std::string& list : layout::listNames(rootFd.get())) {
    UniqueFd listFd = layout::openList(rootFd.get(), list);
    if (!listFd) continue;
    const std::size_t before = found.size();
    if (probe) {
      // A file that is not there costs one failed open.
      for (const auto& [file, askedFor] : wanted) found.push_back({list, listFd.get(), &file, nullptr});
    } else {
      for (const std::string& file : layout::itemFileNamesAmong(listFd.get(), isWanted)) {
        found.push_back({list, listFd.get(), &wanted.find(file)->first, nullptr});
      }
    }
    if (found.size() > before) listFds.push_back(std::move(listFd));
  }
  forEachIndexInParallel(found.size(), [&](std::size_t i) {
    found[i].item = loadItem(root, found[i].listFd, found[i].list, *found[i].fileName);
  });
  for (const Found& file : found) {
    if (!file.item) continue;
    for (std::size_t i : wanted.at(*file.fileName)) {
      if (!items[i]) items[i] = file.item;
    }
  }
  return items;
}

}  // namespace linkstamp
