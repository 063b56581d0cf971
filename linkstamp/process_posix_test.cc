// The process's standard input read whole, as the parts of a pipe arrive:
// every byte, in order, whatever the input's size against the reader's
// blocks. Standard input is a pipe of the test's own for the moment.
#include "process_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace linkstamp {
namespace {

// Standard input replaced by a pipe that a thread fills with bytes, in
// uneven writes, then closes; put back after.
class PipedInput {
 public:
  explicit PipedInput(const std::string& bytes) : saved_(dup(STDIN_FILENO)) {
    int fds[2];
    if (saved_ < 0 || pipe2(fds, O_CLOEXEC) != 0 || dup2(fds[0], STDIN_FILENO) < 0) throw std::runtime_error("pipe");
    close(fds[0]);
    writer_ = std::thread([fd = fds[1], bytes] {
      std::mt19937 random(3);  // NOLINT(cert-msc51-cpp): a fixed seed
      std::size_t at = 0;
      while (at < bytes.size()) {
        const std::size_t size = std::min<std::size_t>(bytes.size() - at, 1 + random() % 300000);
        const ssize_t n = ::write(fd, bytes.data() + at, size);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      close(fd);
    });
  }
  ~PipedInput() {
    writer_.join();
    // Put back for the tests after this one; nothing to do if it cannot be.
    static_cast<void>(dup2(saved_, STDIN_FILENO));
    close(saved_);
  }
  PipedInput(const PipedInput&) = delete;
  PipedInput& operator=(const PipedInput&) = delete;

 private:
  int saved_;
  std::thread writer_;
};

TEST(PosixProcessInput, ReadsEveryByteInOrderWhateverItsSize) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  std::mt19937 random(5);  // NOLINT(cert-msc51-cpp): a fixed seed
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 7}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::optional<std::string> read;
    {
      PipedInput input(bytes);
      read = PosixProcess().readAllInput();
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), size);
    EXPECT_TRUE(*read == bytes);
  }
}

}  // namespace
}  // namespace linkstamp
