#include "process_posix.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace linkstamp {

PosixProcess::PosixProcess(Seconds replyLimit, WriteCall write)
    : output_(STDOUT_FILENO, replyLimit, std::move(write)) {}

std::optional<std::string> PosixProcess::readAllInput() {
  // Read into blocks, then joined into a string of the exact size, each
  // block let go once copied: a string grown as it reads would, at its last
  // growth, hold the input and half as much again, and keep room to spare.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> blocks;
  std::size_t total = 0;
  std::size_t inLast = kBlock;
  for (;;) {
    if (inLast == kBlock) {
      blocks.emplace_back(new char[kBlock]);
      inLast = 0;
    }
    const ssize_t n = ::read(STDIN_FILENO, blocks.back().get() + inLast, kBlock - inLast);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    inLast += static_cast<std::size_t>(n);
    total += static_cast<std::size_t>(n);
  }
  std::string bytes;
  bytes.reserve(total);
  for (std::unique_ptr<char[]>& block : blocks) {
    bytes.append(block.get(), std::min(kBlock, total - bytes.size()));
    block.reset();
  }
  return bytes;
}

bool PosixProcess::writeReply(std::string bytes) { return output_.write(std::move(bytes)); }

void PosixProcess::fail(ErrorCode code) {
  writeAll(STDERR_FILENO, errorCodeText(code));
  end(1);
}

void PosixProcess::end(int status) { ::_exit(status); }

}  // namespace linkstamp
