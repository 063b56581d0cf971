#include "unread_bytes_posix.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

namespace linkstamp {

std::optional<long> unreadBytes(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  int n = 0;
  if (S_ISSOCK(status.st_mode)) {
#if defined(__linux__)
    if (::ioctl(fd, SIOCOUTQ, &n) == 0) return n;
#elif defined(SO_NWRITE)
    socklen_t size = sizeof n;
    if (::getsockopt(fd, SOL_SOCKET, SO_NWRITE, &n, &size) == 0) return n;
#endif
    return std::nullopt;
  }
  if (S_ISCHR(status.st_mode) && ::isatty(fd) != 0) {
    // A pseudo-terminal may report none at all; then the writer's retries
    // each slice are what see the reader.
    if (::ioctl(fd, TIOCOUTQ, &n) == 0) return n;
    return std::nullopt;
  }
#if defined(__linux__)
  // On Linux the bytes in a pipe, from either end.
  if (S_ISFIFO(status.st_mode) && ::ioctl(fd, FIONREAD, &n) == 0) return n;
#endif
  return std::nullopt;
}

}  // namespace linkstamp
