#pragma once
// What the watch's tests over real processes share: a look at whether a
// helper has ended through a pipe whose write end only it holds.
#include <poll.h>
#include <unistd.h>

namespace helpers::testing {

// Whether the pipe's last writer has gone within the time: end of file, with
// nothing written before it.
inline bool endsWithin(int fd, int milliseconds) {
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, milliseconds) != 1) return false;
  char byte = 0;
  return read(fd, &byte, 1) == 0;
}

}  // namespace helpers::testing
