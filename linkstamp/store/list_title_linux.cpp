#include "list_title_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "unique_fd_linux.h"
#include "valid_utf8.h"

namespace linkstamp {
namespace {

// The file's bytes, at most kMostDisplayNameBytes of them; none when it is
// not a regular file we can read whole within that.
std::optional<std::string> displayNameBytes(int listFd) {
  // Looked at before it is opened, so that no device or pipe under that
  // name is ever opened; opened without following a link or waiting on a
  // pipe put there since, and looked at again once open.
  struct stat before {};
  if (fstatat(listFd, kDisplayNameFile, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode)) {
    return std::nullopt;
  }
  UniqueFd fd(openat(listFd, kDisplayNameFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::size_t>(st.st_size) > kMostDisplayNameBytes) {
    return std::nullopt;
  }
  // Read to one byte past the bound: the file may have grown since fstat.
  std::string bytes(kMostDisplayNameBytes + 1, '\0');
  std::size_t used = 0;
  while (used < bytes.size()) {
    const ssize_t got = read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  if (used > kMostDisplayNameBytes) return std::nullopt;
  bytes.resize(used);
  return bytes;
}

}  // namespace

std::string listTitle(int listFd, const std::string& listName) {
  std::optional<std::string> label = displayNameBytes(listFd);
  if (!label) return listName;
  // Editors and "echo" end the file with a line break, which is not part of
  // the label.
  while (!label->empty() && (label->back() == '\n' || label->back() == '\r')) label->pop_back();
  if (label->empty() || label->find('\0') != std::string::npos || !isValidUtf8(*label)) return listName;
  return *label;
}

}  // namespace linkstamp
