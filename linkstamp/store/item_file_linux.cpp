#include "item_file_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "save_hook_linux.h"

namespace linkstamp {
namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The file that name now stands for, without following a link.
std::optional<FileIdentity> identityAt(int dirFd, const std::string& name) {
  struct stat st {};
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<FileIdentity> identityOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

// The regular file name directly in dirFd, open for reading, and its stat.
// O_NOFOLLOW: the store never follows a link out of its tree. O_NONBLOCK: a
// FIFO put in a file's place must not hang the reader.
UniqueFd openRegular(int dirFd, const std::string& name, struct stat& st) {
  UniqueFd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
  return fd;
}

// The names a save of an item gives its own files: "." + the item's file
// name + a suffix, never an item name, so that the next save of the item
// finds them without reading the whole list. A name too long for that
// takes a hash of the file name instead.
std::string hashedStem(const std::string& fileName) {
  char stem[24];
  std::snprintf(stem, sizeof stem, ".%016zx", std::hash<std::string>{}(fileName));
  return stem;
}

std::string ownName(const std::string& fileName, const std::string& suffix) {
  std::string name = "." + fileName + suffix;
  if (name.size() <= NAME_MAX) return name;
  return hashedStem(fileName) + suffix;
}

std::string temporaryName(const std::string& fileName) { return ownName(fileName, ".linkstamp.tmp"); }

std::string alternateName(const std::string& fileName, std::uint64_t n) {
  return ownName(fileName, ".linkstamp-" + std::to_string(n) + ".tmp");
}

std::string keptName(const std::string& fileName, std::uint64_t n) {
  return ownName(fileName, ".linkstamp-kept-" + std::to_string(n) + ".tmp");
}

// The number in a name of the item's own, "<stem>.linkstamp-<kind><n>.tmp".
std::optional<std::uint64_t> numberIn(std::string_view name, const std::string& stem, std::string_view kind) {
  const std::string prefix = stem + ".linkstamp-" + std::string(kind);
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= prefix.size() + kSuffix.size() || !name.starts_with(prefix) || !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  if (digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoull(std::string(digits));
}

using Numbered = std::vector<std::pair<std::uint64_t, std::string>>;

struct ItemNames {
  Numbered alternates;  // where saves went when the usual name was taken
  Numbered kept;        // leftovers moved aside for the user
};

// The names of the item's own files in the list other than the usual
// temporary one. Reads the whole list, so only when something is left.
ItemNames namesOf(int dirFd, const std::string& fileName) {
  ItemNames names;
  UniqueFd fd(openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = fd ? fdopendir(fd.get()) : nullptr;
  if (dir == nullptr) return names;
  static_cast<void>(fd.release());
  const std::string stems[] = {"." + fileName, hashedStem(fileName)};
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    for (const std::string& stem : stems) {
      if (auto n = numberIn(name, stem, "kept-")) {
        names.kept.emplace_back(*n, name);
      } else if (auto m = numberIn(name, stem, "")) {
        names.alternates.emplace_back(*m, name);
      }
    }
  }
  closedir(dir);
  return names;
}

std::uint64_t above(const Numbered& numbered) {
  std::uint64_t next = 1;
  for (const auto& [n, name] : numbered) next = std::max(next, n + 1);
  return next;
}

// Renames from to to unless to exists.
bool moveWithoutReplacing(int dirFd, const std::string& from, const std::string& to) {
  if (renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // A file system without RENAME_NOREPLACE (some FUSE and network ones): a
  // hard link refuses an existing name just as well.
  if (linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) == 0) return unlinkat(dirFd, from.c_str(), 0) == 0;
  if (errno == EEXIST) return false;
  // Nor hard links. to is a name of the item's own, numbered above every one
  // there, and saves in the list take turns under its lock: a check and a
  // plain rename do.
  if (identityAt(dirFd, to)) {
    errno = EEXIST;
    return false;
  }
  return renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0;
}

// Clears name of what a killed save left there: removes it when redundant,
// otherwise moves it aside to the next kept name free. False when it stays.
bool clearName(int dirFd, const std::string& fileName, const std::string& name,
               const std::function<bool(std::string_view)>& redundant, Numbered& kept) {
  std::optional<FileContents> left = readItemFile(dirFd, name);
  if (left && redundant(left->bytes) && unlinkat(dirFd, name.c_str(), 0) == 0) return true;
  std::uint64_t next = above(kept);
  for (int attempt = 0; attempt < 16; ++attempt, ++next) {
    if (moveWithoutReplacing(dirFd, name, keptName(fileName, next))) {
      kept.emplace_back(next, keptName(fileName, next));
      return true;
    }
    if (errno != EEXIST) return false;  // not ours to move, as another user's file in a shared list
  }
  return false;
}

// Keeps the newest kKeptPerItem of the item's kept files.
void pruneKept(int dirFd, Numbered kept) {
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = kKeptPerItem; i < kept.size(); ++i) unlinkat(dirFd, kept[i].second.c_str(), 0);
}

// The new content in a file of the list's own, flushed, holding mode, and
// given its temporary name only now: an unnamed file (O_TMPFILE) until
// then, so that a run killed before this leaves nothing behind.
struct NewFile {
  UniqueFd fd;
  FileIdentity identity;
  std::string name;
};

bool fill(int fd, mode_t mode, std::string_view bytes) {
  return fchmod(fd, mode) == 0 && writeAll(fd, bytes) && fsync(fd) == 0;
}

bool linkUnnamed(int fd, int dirFd, const std::string& name) {
  // Through /proc needs no privilege; AT_EMPTY_PATH is there for a system
  // without /proc, where it needs CAP_DAC_READ_SEARCH.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, path, dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Should the name handed out be taken by now, the next name of the item's
// own goes instead, so that no file in the way can block the save.
constexpr int kMostNames = 64;

std::optional<NewFile> makeNewFile(int dirFd, const std::string& fileName, const std::string& temporary, mode_t mode,
                                   std::string_view bytes) {
  NewFile made;
  made.name = temporary;
  made.fd = UniqueFd(openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (made.fd) {
    std::optional<FileIdentity> id = identityOf(made.fd.get());
    if (!id || !fill(made.fd.get(), mode, bytes)) return std::nullopt;
    made.identity = *id;
    for (std::uint64_t n = 1; !linkUnnamed(made.fd.get(), dirFd, made.name); ++n) {
      if (errno != EEXIST || n > kMostNames) return std::nullopt;
      made.name = alternateName(fileName, n);
    }
    return made;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return std::nullopt;
  // A file system without unnamed files: a named one from the start.
  for (std::uint64_t n = 1;; ++n) {
    made.fd = UniqueFd(openat(dirFd, made.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (made.fd) break;
    if (errno != EEXIST || n > kMostNames) return std::nullopt;
    made.name = alternateName(fileName, n);
  }
  std::optional<FileIdentity> id = identityOf(made.fd.get());
  if (!id || !fill(made.fd.get(), mode, bytes)) {
    unlinkat(dirFd, made.name.c_str(), 0);
    return std::nullopt;
  }
  made.identity = *id;
  return made;
}

bool swap(int dirFd, const std::string& a, const std::string& b) {
  return renameat2(dirFd, a.c_str(), dirFd, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool isOriginal(int dirFd, const std::string& name, const HeldFile& original, std::string_view originalBytes) {
  return identityAt(dirFd, name) == original.identity &&
         holdsExactly(original.fd.get(), originalBytes) == Holds::kExactly;
}

// Whether fileName still holds the new file. Its bytes are checked when they
// can be read (an in-place write since the swap is another program's
// change); a read that fails does not undo a swap that stands, which the
// file's identity confirms.
bool newFileStands(int dirFd, const std::string& fileName, const NewFile& made, std::string_view replacement) {
  return identityAt(dirFd, fileName) == made.identity && holdsExactly(made.fd.get(), replacement) != Holds::kOther;
}

// The swap is durable once the directory is flushed. Flushed only after the
// final check, so that no flush lengthens the span from the swap to it; the
// new file is in place either way, so a failed flush does not make the save
// untrue.
void flushDirectory(int dirFd) {
  runSaveHook(SaveStep::kFlushing);
  static_cast<void>(fsync(dirFd));
}

// After a swap that took out a file other than the original: swaps back, so
// that fileName again holds what the other writer left there and the new
// file comes out. Should yet another file have come in meanwhile, that
// newer one goes back in place instead, and the older one stays at the
// temporary name, for the next save of the item to judge.
void putBack(int dirFd, const std::string& fileName, const NewFile& made, std::string_view replacement) {
  if (!swap(dirFd, made.name, fileName)) {
    // The item is gone (deleted or moved since the swap, taking the new
    // file with it). What came out holds a change that is nowhere else, so
    // it stays at the temporary name for the next save to judge.
    return;
  }
  if (identityAt(dirFd, made.name) == made.identity) {
    // The new file came back out. A program that wrote into it while it
    // stood in place must not lose that with it: then it stays, to be kept.
    if (holdsExactly(made.fd.get(), replacement) == Holds::kExactly) unlinkat(dirFd, made.name.c_str(), 0);
    return;
  }
  swap(dirFd, made.name, fileName);
}

// Without RENAME_EXCHANGE (some network and FUSE file systems): the check
// and a rename over the item, under the lock. Another program's change
// that lands between the two is lost; README.md says so.
Replaced replaceByRename(int dirFd, const std::string& fileName, const HeldFile& original,
                         std::string_view originalBytes, const NewFile& made, std::string_view replacement) {
  if (!isOriginal(dirFd, fileName, original, originalBytes) ||
      renameat(dirFd, made.name.c_str(), dirFd, fileName.c_str()) != 0) {
    unlinkat(dirFd, made.name.c_str(), 0);
    return Replaced::kNotSwapped;
  }
  const bool stands = newFileStands(dirFd, fileName, made, replacement);
  flushDirectory(dirFd);
  return stands ? Replaced::kYes : Replaced::kChangedSince;
}

}  // namespace

std::optional<FileContents> readItemFile(int dirFd, const std::string& fileName) {
  struct stat st {};
  UniqueFd fd = openRegular(dirFd, fileName, st);
  if (!fd) return std::nullopt;
  FileContents file;
  file.mode = st.st_mode & 07777;
  // One read usually takes all of it; the loop covers a file that grows.
  // A read that stops short having brought exactly the size the file had
  // ends there: a regular file's read stops short only at its end, and
  // this spares a search one call per file.
  const size_t size = static_cast<size_t>(st.st_size);
  std::string& bytes = file.bytes;
  bytes.resize(size + 1);
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const size_t asked = bytes.size() - used;
    ssize_t n = read(fd.get(), bytes.data() + used, asked);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < asked && used == size) break;
  }
  bytes.resize(used);
  return file;
}

std::optional<HeldFile> holdItemFile(int dirFd, const std::string& fileName) {
  struct stat st {};
  HeldFile file;
  file.fd = openRegular(dirFd, fileName, st);
  if (!file.fd) return std::nullopt;
  file.identity = FileIdentity{st.st_dev, st.st_ino};
  file.mode = st.st_mode & 07777;
  return file;
}

Holds holdsExactly(int fd, std::string_view expected) {
  char buffer[65536];
  size_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Holds::kUnreadable;
    if (n == 0) return at == expected.size() ? Holds::kExactly : Holds::kOther;
    const auto got = static_cast<size_t>(n);
    if (got > expected.size() - at || std::memcmp(buffer, expected.data() + at, got) != 0) return Holds::kOther;
    at += got;
  }
}

SaveLock::SaveLock(int dirFd, const Clock& clock, Seconds limit) : dirFd_(dirFd) {
  if (flock(dirFd_, LOCK_EX | LOCK_NB) == 0) {
    held_ = true;
    return;
  }
  if (errno != EWOULDBLOCK && errno != EINTR) return;
  runSaveHook(SaveStep::kWaitingForLock);
  // flock cannot wait with a limit, so it is asked again after a pause that
  // grows to 2 ms. A save holds the lock for a few milliseconds, and another
  // batch takes it again within microseconds of letting it go: a longer
  // pause would seldom meet the lock free, and its batch would starve.
  const Seconds deadline = clock.now() + limit;
  std::chrono::microseconds pause(100);
  for (;;) {
    if (flock(dirFd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (clock.now() >= deadline) {
      timedOut_ = true;
      return;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
}

SaveLock::~SaveLock() {
  if (held_) flock(dirFd_, LOCK_UN);
}

Replaced replaceItemFile(int dirFd, const std::string& fileName, const std::string& temporary, const HeldFile& original,
                         std::string_view originalBytes, std::string_view replacement) {
  std::optional<NewFile> made = makeNewFile(dirFd, fileName, temporary, original.mode, replacement);
  if (!made) return Replaced::kNotSwapped;
  // Writing and flushing took a while: check again right before the swap,
  // so that a change made meanwhile is seen without a swap. A swap that has
  // to be undone shows the new content for an instant, and a client that
  // reads then would build on it. The bytes first and the identity last,
  // right before the swap: most programs save by renaming a file over the
  // item, and an in-place write the swap takes out is caught after it.
  if (holdsExactly(original.fd.get(), originalBytes) != Holds::kExactly ||
      identityAt(dirFd, fileName) != original.identity) {
    unlinkat(dirFd, made->name.c_str(), 0);
    return Replaced::kNotSwapped;
  }

  runSaveHook(SaveStep::kReplacing);
  // One atomic step: the new file goes in and whatever the item's name then
  // stands for comes out, to be checked. Another program's file, renamed
  // in since the check, is never unlinked by this; a deleted or moved item
  // makes the swap fail.
  if (!swap(dirFd, made->name, fileName)) {
    if (errno == EINVAL || errno == ENOSYS) {
      return replaceByRename(dirFd, fileName, original, originalBytes, *made, replacement);
    }
    unlinkat(dirFd, made->name.c_str(), 0);
    return Replaced::kNotSwapped;
  }
  runSaveHook(SaveStep::kSwapped);
  // Which file came out first, then its bytes: the shortest way to the swap
  // back should another program's file have come out.
  if (!isOriginal(dirFd, made->name, original, originalBytes)) {
    putBack(dirFd, fileName, *made, replacement);
    return Replaced::kSwappedBack;
  }
  unlinkat(dirFd, made->name.c_str(), 0);
  const bool stands = newFileStands(dirFd, fileName, *made, replacement);
  flushDirectory(dirFd);
  return stands ? Replaced::kYes : Replaced::kChangedSince;
}

std::string clearLeftovers(int dirFd, const std::string& fileName,
                           const std::function<bool(std::string_view)>& redundant) {
  std::string usual = temporaryName(fileName);
  if (!identityAt(dirFd, usual)) return usual;  // the usual case: nothing left
  // Rare from here, so the list is read: for the item's kept files, and for
  // what saves under another name left while the usual one was taken.
  ItemNames names = namesOf(dirFd, fileName);
  const size_t keptBefore = names.kept.size();
  const bool cleared = clearName(dirFd, fileName, usual, redundant, names.kept);
  Numbered stuck;
  for (const auto& alternate : names.alternates) {
    if (!clearName(dirFd, fileName, alternate.second, redundant, names.kept)) stuck.push_back(alternate);
  }
  if (names.kept.size() > keptBefore) pruneKept(dirFd, names.kept);
  return cleared ? usual : alternateName(fileName, above(stuck));
}

}  // namespace linkstamp
