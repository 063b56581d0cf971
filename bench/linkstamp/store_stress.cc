// The stress test's rounds (linkstamp/store_stress_linux.h), as many as
// asked. Each round is one stress round (parallel runs, then runs beside a
// client saving by rename), then one run beside each other writer, acting at
// a random moment within SPAN_MS of the run's start (default: the median
// time of a whole run of the first build, measured first). Prints, per
// writer, the edits lost and the runs that exited 1 while the file carries
// their link. Exits 1 when a stress round lost anything, which nothing may.
//
// Given more builds, each round runs them one after another with the same
// seeds, so that all of them meet the same load: the way to compare the
// build before a change with the one after it.
// Usage: linkstamp_store_stress [--writers-only] PROGRAM ROUNDS [SPAN_MS [PROGRAM...]]
// (--writers-only: the runs beside the other writers alone)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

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

// What one build met over all rounds.
struct Tally {
  std::string program;
  long lostRounds = 0;
  Counts parallel, client;
  std::array<Counts, kWriters.size()> writers{};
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

void oneRound(Tally& t, const fs::path& base, long i, bool writersOnly,
              std::chrono::microseconds span) {
  using namespace linkstamp::testing;
  const auto seed = static_cast<unsigned>(i);
  if (!writersOnly) {
    StressRound round = stressRound(t.program, base, seed);
    if (round.lost) {
      if (t.lostRounds < 5)
        std::fprintf(stderr, "%s, round %ld: %s\n", t.program.c_str(), i, round.problem.c_str());
      ++t.lostRounds;
    }
    t.parallel.falseReplies += round.parallelFalseReplies;
    t.client.lost += round.clientLostEdits;
    t.client.exitOne += round.exitOneWhileChanged;
  }
  for (size_t w = 0; w < kWriters.size(); ++w) {
    WriterRound r =
        writerRound(t.program, base, seed * 7919 + static_cast<unsigned>(w), kWriters[w], span);
    Counts& c = t.writers[w];
    c.lost += r.lostEdit;
    c.lostWhileApplied += r.lostWhileApplied;
    c.exitOne += r.exitOneWhileChanged;
    c.falseReplies += r.falseReply;
    c.leftBehind += r.leftBehind;
    if (!r.problem.empty() && c.problems++ < 3) {
      std::fprintf(stderr, "%s, round %ld: %s\n", t.program.c_str(), i, r.problem.c_str());
    }
  }
}

void printRow(const char* name, long rounds, const Counts& c) {
  std::printf("  %-42s %7ld %14ld %14ld %8ld %8ld   of %ld\n", name, c.lost, c.lostWhileApplied,
              c.exitOne, c.falseReplies, c.leftBehind, rounds);
}

// Whether the build lost nothing where nothing may be lost.
bool print(const Tally& t, long rounds, bool writersOnly) {
  std::printf("%s\n", t.program.c_str());
  if (!writersOnly) {
    std::printf("stress rounds that lost a change or gave a false reply: %ld of %ld\n",
                t.lostRounds, rounds);
  }
  // lost: the writer's change is missing at the end; applied: of those, the
  // run answered applied:true; exit 1: the run failed while the file carries
  // its link; false: applied:true while the file lacks the link; left: a
  // file of linkstamp's stayed in the list.
  std::printf("  %-42s %7s %14s %14s %8s %8s\n", "writer", "lost", "lost,applied", "exit 1,changed",
              "false", "left");
  if (!writersOnly) {
    printRow("parallel runs with other links", rounds, t.parallel);
    printRow("client saving by rename, 12 edits", rounds, t.client);
  }
  long problems = 0;
  for (size_t w = 0; w < kWriters.size(); ++w) {
    printRow(writerName(kWriters[w]), rounds, t.writers[w]);
    problems += t.writers[w].problems;
  }
  if (problems > 0)
    std::printf("runs that ended otherwise than the contract says: %ld\n", problems);
  return t.lostRounds == 0 && problems == 0;
}

int stress(const std::vector<std::string>& programs, long rounds, long spanMs, bool writersOnly) {
  using namespace linkstamp::testing;
  TempDir dir;
  const std::chrono::microseconds span =
      spanMs > 0 ? std::chrono::microseconds(spanMs * 1000) : runTime(programs.front(), dir.path());
  std::printf("writers act at a random moment within %.1f ms of the run's start\n",
              double(span.count()) / 1000);
  std::vector<Tally> tallies;
  for (const std::string& program : programs) {
    Tally t;
    t.program = program;
    tallies.push_back(t);
  }
  for (long i = 1; i <= rounds; ++i) {
    for (Tally& t : tallies) oneRound(t, dir.path(), i, writersOnly, span);
  }
  bool sound = true;
  for (const Tally& t : tallies) sound = print(t, rounds, writersOnly) && sound;
  return sound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool writersOnly = argc > 1 && std::strcmp(argv[1], "--writers-only") == 0;
  if (writersOnly) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(
        stderr,
        "usage: linkstamp_store_stress [--writers-only] PROGRAM ROUNDS [SPAN_MS [PROGRAM...]]\n");
    return 2;
  }
  std::vector<std::string> programs{argv[1]};
  for (int i = 4; i < argc; ++i) programs.emplace_back(argv[i]);
  try {
    return stress(programs, std::strtol(argv[2], nullptr, 10),
                  argc >= 4 ? std::strtol(argv[3], nullptr, 10) : 0, writersOnly);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "linkstamp_store_stress: a round could not run: %s\n", e.what());
    return 2;
  }
}
