#include "process_posix.h"

#include <unistd.h>
#include <cerrno>
#include <utility>

namespace linkstamp {

PosixProcess::PosixProcess(Seconds replyLimit, WriteCall write)
    : output_(STDOUT_FILENO, replyLimit, std::move(write)) {}

std::optional<std::string> PosixProcess::readAllInput() {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

bool PosixProcess::writeReply(std::string bytes) { return output_.write(std::move(bytes)); }

void PosixProcess::fail(ErrorCode code) {
  writeAll(STDERR_FILENO, errorCodeText(code));
  end(1);
}

void PosixProcess::end(int status) { ::_exit(status); }

}  // namespace linkstamp
