// The cue loop over a stream cut into arbitrary pieces: the number of cues
// must equal the number of exact "selection" lines in the whole stream,
// however the stream arrives. A sequenced-packet socket hands the loop each
// piece in a read of its own, so the cut is exactly the one the input asks for.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "nudger/cue_loop.h"

namespace {

// Well below the loop's read buffer, so that no piece is cut short.
constexpr std::size_t kLargestPiece = 4096;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "cue_loop_fuzz: %s\n", what);
    std::abort();
  }
}

class CountingPlayer final : public nudger::CuePlayer {
 public:
  void play_cue() override { ++count; }
  int count = 0;
};

// Lines end at LF; one CR right before the LF is not part of the line; a
// last line without a LF still counts, CR and all.
int expectedCues(std::string_view stream) {
  int cues = 0;
  while (!stream.empty()) {
    std::size_t feed = stream.find('\n');
    std::string_view line = stream.substr(0, feed);
    if (feed != std::string_view::npos) {
      if (line.ends_with('\r')) line.remove_suffix(1);
      stream.remove_prefix(feed + 1);
    } else {
      stream = {};
    }
    if (line == "selection") ++cues;
  }
  return cues;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  // The cut comes first and the stream after it, so that mutations of the
  // stream leave the cut alone and the other way round.
  std::vector<std::size_t> cut;
  const std::size_t pieces = provider.ConsumeIntegralInRange<std::size_t>(0, 32);
  for (std::size_t i = 0; i < pieces; ++i)
    cut.push_back(provider.ConsumeIntegralInRange<std::size_t>(1, kLargestPiece));
  const std::string stream = provider.ConsumeRemainingBytesAsString();

  int fds[2];
  check(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0, "socketpair");
  std::thread writer([&] {
    std::size_t done = 0;
    for (std::size_t i = 0; done < stream.size(); ++i) {
      // The cut repeats until the stream is through; without one, the
      // stream goes in the largest pieces.
      std::size_t piece =
          std::min(cut.empty() ? kLargestPiece : cut[i % cut.size()], stream.size() - done);
      ssize_t wrote;
      do {
        wrote = send(fds[1], stream.data() + done, piece, MSG_NOSIGNAL);
      } while (wrote < 0 && errno == EINTR);
      check(wrote == static_cast<ssize_t>(piece), "send");
      done += piece;
    }
    shutdown(fds[1], SHUT_WR);
  });
  CountingPlayer player;
  nudger::run_cue_loop(fds[0], player);
  writer.join();
  close(fds[0]);
  close(fds[1]);

  const int expected = expectedCues(stream);
  if (player.count != expected) {
    std::fprintf(stderr, "cue_loop_fuzz: %d cues for %d selection lines\n", player.count, expected);
    std::abort();
  }
  return 0;
}
