// Time from writing a cue line into a pipe until the player has been called,
// measured as a round trip: the player answers on a second pipe. The baseline
// is the same round trip through a thread that only reads the line and
// answers, so the ratio isolates what the cue loop adds.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "nudger/cue_loop.h"

namespace {

constexpr char kLine[] = "selection\n";
constexpr std::size_t kLineSize = sizeof kLine - 1;

struct Pipes {
  Pipes() {
    if (::pipe(line) != 0 || ::pipe(answer) != 0) std::abort();
  }
  ~Pipes() {
    for (int fd : {line[0], line[1], answer[0], answer[1]}) ::close(fd);
  }
  int line[2];
  int answer[2];
};

void send_line(int fd) {
  if (::write(fd, kLine, kLineSize) != static_cast<ssize_t>(kLineSize)) std::abort();
}

void answer(int fd) {
  const char byte = 1;
  if (::write(fd, &byte, 1) != 1) std::abort();
}

void await_answer(int fd) {
  char byte;
  if (::read(fd, &byte, 1) != 1) std::abort();
}

class AnsweringPlayer : public nudger::CuePlayer {
 public:
  explicit AnsweringPlayer(int fd) : fd_(fd) {}
  void play_cue() override { answer(fd_); }

 private:
  int fd_;
};

// Sends one line per iteration and waits for the far side's answer. The far
// side runs on its own thread until the line pipe is closed.
void round_trips(benchmark::State& state, Pipes& pipes, const std::function<void()>& far_side) {
  std::thread thread(far_side);
  for (auto _ : state) {
    send_line(pipes.line[1]);
    await_answer(pipes.answer[0]);
  }
  ::close(pipes.line[1]);
  pipes.line[1] = -1;
  thread.join();
}

void BM_CueLoopRoundTrip(benchmark::State& state) {
  Pipes pipes;
  AnsweringPlayer player(pipes.answer[1]);
  round_trips(state, pipes, [&] { nudger::run_cue_loop(pipes.line[0], player); });
}

void BM_PlainPipeRoundTrip(benchmark::State& state) {
  Pipes pipes;
  round_trips(state, pipes, [&] {
    char buffer[64 * 1024];
    while (::read(pipes.line[0], buffer, sizeof buffer) > 0) answer(pipes.answer[1]);
  });
}

BENCHMARK(BM_PlainPipeRoundTrip)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CueLoopRoundTrip)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
