#include "item_file_linux.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>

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

// Reads the whole file from its start; none when it cannot.
std::optional<std::string> readFrom(int fd, size_t sizeHint) {
  std::string bytes(sizeHint + 1, '\0');
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = pread(fd, bytes.data() + used, bytes.size() - used, static_cast<off_t>(used));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

bool holds(int fd, std::string_view expected) {
  std::optional<std::string> bytes = readFrom(fd, expected.size());
  return bytes && *bytes == expected;
}

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

// The file that name now stands for, without following a link.
std::optional<Identity> identityAt(int dirFd, const std::string& name) {
  struct stat st {};
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

std::optional<Identity> identityOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

// "." + the item's file name + ".linkstamp.tmp": never an item name, one
// per item, so that the next save of the item finds what a killed one left
// without reading the whole list. A name too long for that is hashed.
std::string temporaryName(const std::string& fileName) {
  std::string name = "." + fileName + ".linkstamp.tmp";
  if (name.size() <= NAME_MAX) return name;
  char hashed[48];
  std::snprintf(hashed, sizeof hashed, ".%016zx.linkstamp.tmp", std::hash<std::string>{}(fileName));
  return hashed;
}

// The new content in a file of the list's own, flushed, holding mode, and
// given its temporary name only now: an unnamed file (O_TMPFILE) until
// then, so that a run killed before this leaves nothing behind.
struct NewFile {
  UniqueFd fd;
  Identity identity;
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
  return linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0;
}

std::optional<NewFile> makeNewFile(int dirFd, const std::string& fileName, mode_t mode, std::string_view bytes) {
  NewFile made;
  made.name = temporaryName(fileName);
  made.fd = UniqueFd(openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (made.fd) {
    std::optional<Identity> id = identityOf(made.fd.get());
    if (!id || !fill(made.fd.get(), mode, bytes) || !linkUnnamed(made.fd.get(), dirFd, made.name)) return std::nullopt;
    made.identity = *id;
    return made;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return std::nullopt;
  // A file system without unnamed files: a named one from the start.
  made.fd = UniqueFd(openat(dirFd, made.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!made.fd) return std::nullopt;
  std::optional<Identity> id = identityOf(made.fd.get());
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

// Whether the file at name is original's very file, still holding what was
// read from it.
bool isOriginal(int dirFd, const std::string& name, const OpenedFile& original) {
  return identityAt(dirFd, name) == Identity{original.device, original.inode} &&
         holds(original.fd.get(), original.contents.bytes);
}

// Whether fileName holds the new file, with exactly its bytes.
bool holdsNewFile(int dirFd, const std::string& fileName, const NewFile& made, std::string_view replacement) {
  return identityAt(dirFd, fileName) == made.identity && holds(made.fd.get(), replacement);
}

// After a swap that took out a file other than the original: swaps back, so
// that fileName again holds what the other writer left there and the new
// file comes out. Should yet another file have come in meanwhile, that
// newer one goes back in place instead, and the older one stays at the
// temporary name, for the next save of the item to judge.
void putBack(int dirFd, const std::string& fileName, const NewFile& made) {
  if (!swap(dirFd, made.name, fileName)) {
    // The item is gone (deleted or moved since the swap, taking the new
    // file with it). What came out holds a change that is nowhere else, so
    // it stays at the temporary name for the next save to judge.
    return;
  }
  if (identityAt(dirFd, made.name) == made.identity) {
    unlinkat(dirFd, made.name.c_str(), 0);
    return;
  }
  swap(dirFd, made.name, fileName);
}

// Without RENAME_EXCHANGE (some network and FUSE file systems): the check
// and a rename over the item, under the lock. Another program's change
// that lands between the two is lost; README.md says so.
bool replaceByRename(int dirFd, const std::string& fileName, const OpenedFile& original, const NewFile& made,
                     std::string_view replacement) {
  if (!isOriginal(dirFd, fileName, original) || renameat(dirFd, made.name.c_str(), dirFd, fileName.c_str()) != 0) {
    unlinkat(dirFd, made.name.c_str(), 0);
    return false;
  }
  static_cast<void>(fsync(dirFd));  // as after a swap, below
  return holdsNewFile(dirFd, fileName, made, replacement);
}

}  // namespace

std::optional<OpenedFile> openItemFile(int dirFd, const std::string& fileName) {
  // O_NOFOLLOW: the store never follows a link out of its tree. O_NONBLOCK:
  // a FIFO put in a file's place must not hang the reader.
  OpenedFile file;
  file.fd = UniqueFd(openat(dirFd, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.fd) return std::nullopt;
  struct stat st {};
  if (fstat(file.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  file.device = st.st_dev;
  file.inode = st.st_ino;
  file.contents.mode = st.st_mode & 07777;
  // One read usually takes all of it; the loop covers a file that grows.
  // A read that stops short having brought exactly the size the file had
  // ends there: a regular file's read stops short only at its end, and
  // this spares a search one call per file.
  const size_t size = static_cast<size_t>(st.st_size);
  std::string& bytes = file.contents.bytes;
  bytes.resize(size + 1);
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const size_t asked = bytes.size() - used;
    ssize_t n = read(file.fd.get(), bytes.data() + used, asked);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < asked && used == size) break;
  }
  bytes.resize(used);
  return file;
}

std::optional<FileContents> readItemFile(int dirFd, const std::string& fileName) {
  std::optional<OpenedFile> file = openItemFile(dirFd, fileName);
  if (!file) return std::nullopt;
  return std::move(file->contents);
}

SaveLock::SaveLock(int dirFd) : dirFd_(dirFd) {
  if (flock(dirFd_, LOCK_EX | LOCK_NB) == 0) {
    held_ = true;
    return;
  }
  if (errno != EWOULDBLOCK) return;
  runSaveHook(SaveStep::kWaitingForLock);
  int result = 0;
  while ((result = flock(dirFd_, LOCK_EX)) != 0 && errno == EINTR) {
  }
  held_ = result == 0;
}

SaveLock::~SaveLock() {
  if (held_) flock(dirFd_, LOCK_UN);
}

bool replaceItemFile(int dirFd, const std::string& fileName, const OpenedFile& original, std::string_view replacement) {
  std::optional<NewFile> made = makeNewFile(dirFd, fileName, original.contents.mode, replacement);
  if (!made) return false;
  // Writing and flushing took a while: check again right before the swap,
  // so that a change made meanwhile is seen without a swap. A swap that has
  // to be undone shows the new content for an instant, and a client that
  // reads then would build on it.
  if (!isOriginal(dirFd, fileName, original)) {
    unlinkat(dirFd, made->name.c_str(), 0);
    return false;
  }

  runSaveHook(SaveStep::kReplacing);
  // One atomic step: the new file goes in and whatever the item's name then
  // stands for comes out, to be checked. Another program's file, renamed
  // in since the check, is never unlinked by this; a deleted or moved item
  // makes the swap fail.
  if (!swap(dirFd, made->name, fileName)) {
    if (errno == EINVAL || errno == ENOSYS) return replaceByRename(dirFd, fileName, original, *made, replacement);
    unlinkat(dirFd, made->name.c_str(), 0);
    return false;
  }
  runSaveHook(SaveStep::kSwapped);
  if (!isOriginal(dirFd, made->name, original)) {
    putBack(dirFd, fileName, *made);
    return false;
  }
  unlinkat(dirFd, made->name.c_str(), 0);
  // The swap is durable once the directory is flushed. The new file is in
  // place either way, so a failed flush does not make the save untrue.
  static_cast<void>(fsync(dirFd));
  return holdsNewFile(dirFd, fileName, *made, replacement);
}

void clearLeftover(int dirFd, const std::string& fileName, const std::function<bool(std::string_view)>& redundant) {
  const std::string name = temporaryName(fileName);
  std::optional<Identity> id = identityAt(dirFd, name);
  if (!id) return;  // the usual case: nothing left
  std::optional<FileContents> left = readItemFile(dirFd, name);
  if (left && redundant(left->bytes)) {
    unlinkat(dirFd, name.c_str(), 0);
    return;
  }
  char aside[64];
  std::snprintf(aside, sizeof aside, ".linkstamp-kept-%" PRIx64 ".tmp", static_cast<uint64_t>(id->inode));
  renameat2(dirFd, name.c_str(), dirFd, aside, RENAME_NOREPLACE);
}

}  // namespace linkstamp
