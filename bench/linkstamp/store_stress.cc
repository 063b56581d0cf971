// The stress test's rounds (linkstamp/store_stress_linux.h), as many as
// asked. Each round is one stress round (parallel runs, then runs beside a
// client saving by rename), then one run beside each other writer, acting at
// a random moment within SPAN_MS of the run's start (default: the median
// time of a whole run, measured first). Prints, per writer, the edits lost
// and the runs that exited 1 while the file carries their link. Exits 1 when
// a stress round lost anything, which nothing may.
// Usage: linkstamp_store_stress PROGRAM ROUNDS [SPAN_MS]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "store_stress_linux.h"

namespace {

using linkstamp::testing::Writer;
namespace fs = std::filesystem;

constexpr std::array kWriters{Writer::kMover, Writer::kHeldDescriptor, Writer::kQuickPatcher,
                              Writer::kDoubleSaver};

struct Counts {
  long lost = 0;
  long lostWhileApplied = 0;
  long exitOne = 0;
  long falseReplies = 0;
  long leftBehind = 0;
  long problems = 0;
};

// The median time of a whole run that saves, over a few runs.
std::chrono::microseconds runTime(const std::string& program, const fs::path& base) {
  using namespace linkstamp::testing;
  std::vector<std::chrono::microseconds> times;
  for (int i = 0; i < 9; ++i) {
    const fs::path data = base / "data";
    fs::remove_all(data);
    writeFile(data / "reminders" / "list" / "item.ics", stress::item(0));
    auto start = std::chrono::steady_clock::now();
    runChild(program, stress::request(0), {"XDG_DATA_HOME=" + data.string()});
    times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void printRow(const char* name, long rounds, const Counts& c) {
  std::printf("  %-42s %7ld %14ld %14ld %8ld %8ld   of %ld\n", name, c.lost, c.lostWhileApplied,
              c.exitOne, c.falseReplies, c.leftBehind, rounds);
}

int stress(const std::string& program, long rounds, long spanMs) {
  using namespace linkstamp::testing;
  TempDir dir;
  const std::chrono::microseconds span =
      spanMs > 0 ? std::chrono::microseconds(spanMs * 1000) : runTime(program, dir.path());
  std::printf("writers act at a random moment within %.1f ms of the run's start\n",
              double(span.count()) / 1000);
  long lost = 0;
  Counts parallel, client;
  std::array<Counts, kWriters.size()> writers{};
  for (long i = 1; i <= rounds; ++i) {
    const auto seed = static_cast<unsigned>(i);
    StressRound round = stressRound(program, dir.path(), seed);
    if (round.lost) {
      if (lost < 5) std::fprintf(stderr, "round %ld: %s\n", i, round.problem.c_str());
      ++lost;
    }
    parallel.falseReplies += round.parallelFalseReplies;
    client.lost += round.clientLostEdits;
    client.exitOne += round.exitOneWhileChanged;
    for (size_t w = 0; w < kWriters.size(); ++w) {
      WriterRound r = writerRound(program, dir.path(), seed * 7919 + static_cast<unsigned>(w),
                                  kWriters[w], span);
      Counts& c = writers[w];
      c.lost += r.lostEdit;
      c.lostWhileApplied += r.lostWhileApplied;
      c.exitOne += r.exitOneWhileChanged;
      c.falseReplies += r.falseReply;
      c.leftBehind += r.leftBehind;
      if (!r.problem.empty() && c.problems++ < 3)
        std::fprintf(stderr, "round %ld: %s\n", i, r.problem.c_str());
    }
  }
  std::printf("stress rounds that lost a change or gave a false reply: %ld of %ld\n", lost, rounds);
  // lost: the writer's change is missing at the end; applied: of those, the
  // run answered applied:true; exit 1: the run failed while the file carries
  // its link; false: applied:true while the file lacks the link; left: a
  // file of linkstamp's stayed in the list.
  std::printf("  %-42s %7s %14s %14s %8s %8s\n", "writer", "lost", "lost,applied", "exit 1,changed",
              "false", "left");
  printRow("parallel runs with other links", rounds, parallel);
  printRow("client saving by rename, 12 edits", rounds, client);
  for (size_t w = 0; w < kWriters.size(); ++w)
    printRow(writerName(kWriters[w]), rounds, writers[w]);
  long problems = 0;
  for (const Counts& c : writers) problems += c.problems;
  if (problems > 0)
    std::printf("runs that ended otherwise than the contract says: %ld\n", problems);
  return lost == 0 && problems == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: linkstamp_store_stress PROGRAM ROUNDS [SPAN_MS]\n");
    return 2;
  }
  try {
    return stress(argv[1], std::strtol(argv[2], nullptr, 10),
                  argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "linkstamp_store_stress: a round could not run: %s\n", e.what());
    return 2;
  }
}
