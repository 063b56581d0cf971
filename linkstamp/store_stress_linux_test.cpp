// A few rounds of the built program under other writers (store_stress_linux.h);
// bench/linkstamp/stress.sh runs many more.
#include <gtest/gtest.h>

#include "store_stress_linux.h"

namespace linkstamp::testing {
namespace {

TEST(StoreStress, NoChangeLostAndNoFalseReply) {
  TempDir dir;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    StressRound round = stressRound(LINKSTAMP_PROGRAM, dir.path(), seed);
    EXPECT_FALSE(round.lost) << "round " << seed << ": " << round.problem;
  }
}

}  // namespace
}  // namespace linkstamp::testing
