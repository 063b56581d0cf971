#include "store_layout_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "valid_utf8.h"

namespace linkstamp::layout {
namespace {

enum class EntryKind { kDirectory, kRegular, kOther };

// Classifies without following links (lstat semantics).
EntryKind kindOf(int dirFd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_REG:
      return EntryKind::kRegular;
    case DT_UNKNOWN: {
      struct stat st {};
      if (fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kOther;
      if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
      if (S_ISREG(st.st_mode)) return EntryKind::kRegular;
      return EntryKind::kOther;
    }
    default:
      return EntryKind::kOther;
  }
}

// Names of the directory's entries of one kind that pass keep, sorted.
template <typename Keep>
std::vector<std::string> entries(int dirFd, EntryKind wanted, Keep keep) {
  std::vector<std::string> names;
  // fdopendir takes over the descriptor it is given, so hand it a copy.
  int own = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return names;
  DIR* dir = fdopendir(own);
  if (dir == nullptr) {
    close(own);
    return names;
  }
  rewinddir(dir);
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!isEntryName(name) || !keep(name)) continue;
    if (kindOf(dirFd, *entry) == wanted) names.emplace_back(name);
  }
  closedir(dir);
  // std::string orders by unsigned bytes, which is the byte order we promise.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool isEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string itemFileName(std::string_view identifier) {
  if (!isEntryName(identifier) || !isValidUtf8(identifier)) return {};
  std::string name(identifier);
  name += kItemSuffix;
  return name;
}

std::string_view identifierOfFile(std::string_view fileName) {
  if (!fileName.ends_with(kItemSuffix)) return {};
  std::string_view identifier = fileName.substr(0, fileName.size() - kItemSuffix.size());
  // A file such as ".ics" or "..ics" could never be looked up, so it holds no
  // item; nor does one whose name cannot go into a reply as text.
  return isEntryName(identifier) && isValidUtf8(identifier) ? identifier : std::string_view{};
}

UniqueFd openRoot(const std::string& root) { return UniqueFd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

UniqueFd openList(int rootFd, const std::string& name) {
  if (!isEntryName(name)) return UniqueFd();
  return UniqueFd(openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::vector<std::string> listNames(int rootFd) {
  return entries(rootFd, EntryKind::kDirectory, [](std::string_view) { return true; });
}

std::vector<std::string> itemFileNames(int listFd) {
  return entries(listFd, EntryKind::kRegular, [](std::string_view name) { return !identifierOfFile(name).empty(); });
}

std::vector<std::string> itemFileNamesAmong(int listFd, const std::function<bool(std::string_view)>& wanted) {
  return entries(listFd, EntryKind::kRegular,
                 [&](std::string_view name) { return wanted(name) && !identifierOfFile(name).empty(); });
}

}  // namespace linkstamp::layout
