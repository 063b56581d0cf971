// The stress test's rounds (linkstamp/store_stress_linux.h), as many as
// asked: prints how many rounds lost a change or gave a reply that did not
// match the disk. Usage: linkstamp_store_stress PROGRAM ROUNDS
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "store_stress_linux.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: linkstamp_store_stress PROGRAM ROUNDS\n");
    return 2;
  }
  const std::string program = argv[1];
  const long rounds = std::strtol(argv[2], nullptr, 10);
  linkstamp::testing::TempDir dir;
  long lost = 0;
  for (long i = 1; i <= rounds; ++i) {
    linkstamp::testing::StressRound round;
    try {
      round = linkstamp::testing::stressRound(program, dir.path(), static_cast<unsigned>(i));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "round %ld could not run: %s\n", i, e.what());
      return 2;
    }
    if (round.lost) {
      if (lost < 5) std::fprintf(stderr, "round %ld: %s\n", i, round.problem.c_str());
      ++lost;
    }
  }
  std::printf("lost in %ld of %ld rounds\n", lost, rounds);
  return lost == 0 ? 0 : 1;
}
