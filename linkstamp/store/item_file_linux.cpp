#include "item_file_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "unique_fd_linux.h"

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

// A name that no reader takes for an item (it never ends in ".ics") and
// that a crash can leave behind without harm.
std::string temporaryName() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char name[48];
  std::snprintf(name, sizeof name, ".linkstamp-%016llx.tmp", static_cast<unsigned long long>(random()));
  return name;
}

bool stillHolds(int dirFd, const std::string& fileName, std::string_view expected) {
  std::optional<FileContents> current = readItemFile(dirFd, fileName);
  return current && current->bytes == expected;
}

}  // namespace

std::optional<FileContents> readItemFile(int dirFd, const std::string& fileName) {
  // O_NOFOLLOW: the store never follows a link out of its tree. O_NONBLOCK:
  // a FIFO put in a file's place must not hang the reader.
  UniqueFd fd(openat(dirFd, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

  FileContents contents;
  contents.mode = st.st_mode & 07777;
  // One read usually takes all of it; the loop covers a file that grows.
  // A read that stops short having brought exactly the size the file had
  // ends there: a regular file's read stops short only at its end, and
  // this spares a search one call per file.
  const size_t size = static_cast<size_t>(st.st_size);
  contents.bytes.resize(size + 1);
  size_t used = 0;
  for (;;) {
    if (used == contents.bytes.size()) contents.bytes.resize(contents.bytes.size() * 2);
    const size_t asked = contents.bytes.size() - used;
    ssize_t n = read(fd.get(), contents.bytes.data() + used, asked);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < asked && used == size) break;
  }
  contents.bytes.resize(used);
  return contents;
}

bool replaceItemFileIfUnchanged(int dirFd, const std::string& fileName, std::string_view expected,
                                std::string_view replacement) {
  std::optional<FileContents> original = readItemFile(dirFd, fileName);
  if (!original || original->bytes != expected) return false;

  std::string tempName;
  UniqueFd temp;
  for (int attempt = 0; attempt < 8 && !temp; ++attempt) {
    tempName = temporaryName();
    temp = UniqueFd(openat(dirFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!temp && errno != EEXIST) return false;
  }
  if (!temp) return false;

  bool written = fchmod(temp.get(), original->mode) == 0 && writeAll(temp.get(), replacement) && fsync(temp.get()) == 0;
  written = temp.close() && written;
  // Checked again right before the rename, so that an edit made while the
  // new content was written is not overwritten.
  if (!written || !stillHolds(dirFd, fileName, expected) ||
      renameat(dirFd, tempName.c_str(), dirFd, fileName.c_str()) != 0) {
    unlinkat(dirFd, tempName.c_str(), 0);
    return false;
  }
  // The rename is durable only once the directory is flushed.
  return fsync(dirFd) == 0;
}

}  // namespace linkstamp
