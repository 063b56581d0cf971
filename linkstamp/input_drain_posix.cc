#include "input_drain_posix.h"

#include <unistd.h>

#include <cerrno>
#include <thread>

namespace linkstamp {

void drainOnThread(int fd, std::function<void()> ended) {
  std::thread([fd, ended = std::move(ended)] {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0 || (n < 0 && errno == EINTR)) continue;
      break;
    }
    ended();
  }).detach();
}

}  // namespace linkstamp
