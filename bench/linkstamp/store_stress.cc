// The stress test's rounds (linkstamp/store_stress_linux.h), as many as
// asked: prints how many rounds lost a change or gave a reply that did not
// match the disk. Usage: linkstamp_store_stress PROGRAM ROUNDS
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "store_stress_linux.h"

namespace {

int stress(const std::string& program, long rounds) {
  linkstamp::testing::TempDir dir;
  long lost = 0;
  for (long i = 1; i <= rounds; ++i) {
    linkstamp::testing::StressRound round =
        linkstamp::testing::stressRound(program, dir.path(), static_cast<unsigned>(i));
    if (round.lost) {
      if (lost < 5) std::fprintf(stderr, "round %ld: %s\n", i, round.problem.c_str());
      ++lost;
    }
  }
  std::printf("lost in %ld of %ld rounds\n", lost, rounds);
  return lost == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: linkstamp_store_stress PROGRAM ROUNDS\n");
    return 2;
  }
  try {
    return stress(argv[1], std::strtol(argv[2], nullptr, 10));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "linkstamp_store_stress: a round could not run: %s\n", e.what());
    return 2;
  }
}
