#include "mode.h"

#include <gtest/gtest.h>

#include <vector>

namespace linkstamp {
namespace {

TEST(ChooseMode, TheFirstArgumentSpelledExactly) {
  const struct {
    std::vector<const char*> arguments;  // after the program's name
    Mode mode;
  } cases[] = {
      {{}, Mode::kStamp},
      {{"--access-status"}, Mode::kAccessStatus},
      {{"--request-access"}, Mode::kRequestAccess},
      {{"--batch"}, Mode::kBatch},
      {{"--read"}, Mode::kRead},
      {{"--read", "--batch"}, Mode::kRead},
      {{"--Read"}, Mode::kStamp},
      {{"--read="}, Mode::kStamp},
      {{"--batch", "--access-status"}, Mode::kBatch},
      {{"--watch"}, Mode::kWatch},
      {{"--watch", "--batch"}, Mode::kWatch},
      {{"--batch", "--watch"}, Mode::kBatch},
      {{"--Watch"}, Mode::kStamp},
      {{"--watch="}, Mode::kStamp},
      {{"--unlink"}, Mode::kUnlink},
      {{"--unlink", "--batch"}, Mode::kUnlink},
      {{"--Unlink"}, Mode::kStamp},
      {{"--unlink="}, Mode::kStamp},
      // Only the first argument counts.
      {{"x", "--batch"}, Mode::kStamp},
      {{"", "--access-status"}, Mode::kStamp},
      // Spelled exactly, or not at all.
      {{"--Batch"}, Mode::kStamp},
      {{"-batch"}, Mode::kStamp},
      {{"--batch="}, Mode::kStamp},
      {{"--batch "}, Mode::kStamp},
      {{"batch"}, Mode::kStamp},
      {{"--access-statuses"}, Mode::kStamp},
      {{"--displays"}, Mode::kStamp},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"linkstamp"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    EXPECT_EQ(chooseMode(argc, argv.data()), c.mode) << (c.arguments.empty() ? "(none)" : c.arguments[0]);
  }
}

TEST(ChooseMode, NoProgramNameIsAStamp) {
  const char* argv[] = {nullptr};
  EXPECT_EQ(chooseMode(0, argv), Mode::kStamp);
}

}  // namespace
}  // namespace linkstamp
