// Once its host has gone, a run starts no save: no one would hear of it, and
// the host sends the stamp again later, which the apply rule makes safe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apply.h"
#include "fake_platform.h"
#include "mode.h"

namespace linkstamp {
namespace {

using testing::FakeWorld;

TEST(HostGone, AStampEndsBeforeItsSaveAndWritesNothing) {
  FakeWorld world;
  world.addReminder("L", "A");
  world.process.input = R"({"id":"A","marker":"m","url":"https://e.com/a"})";
  world.hostGone = true;
  EXPECT_EQ(world.run(Mode::kStamp), std::nullopt);
  EXPECT_EQ(world.process.endedWith, kHostGoneStatus);
  EXPECT_EQ(world.store.saves, 0);
  EXPECT_EQ(world.process.stdoutBytes, "");
}

TEST(HostGone, ABatchKeepsTheSavesMadeWhileItsHostLivedAndStartsNoMore) {
  FakeWorld world;
  for (const char* id : {"A", "B", "C"}) world.addReminder("L", id);
  world.process.input =
      "{\"id\":\"A\",\"marker\":\"m\",\"url\":\"https://e.com/a\"}\n"
      "{\"id\":\"B\",\"marker\":\"m\",\"url\":\"https://e.com/b\"}\n"
      "{\"id\":\"C\",\"marker\":\"m\",\"url\":\"https://e.com/c\"}\n";
  // The host goes while the first save is under way: that one finishes.
  world.store.beforeSave = [&world](const std::string&) { world.hostGone = true; };
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  EXPECT_EQ(world.process.endedWith, kHostGoneStatus);
  EXPECT_EQ(world.store.savedIdentifiers, std::vector<std::string>{"A"});
  EXPECT_EQ(world.process.replyWrites, 1);
}

TEST(HostGone, ALivingHostSeesEverySave) {
  FakeWorld world;
  world.addReminder("L", "A");
  world.process.input = R"({"id":"A","marker":"m","url":"https://e.com/a"})";
  EXPECT_EQ(world.run(Mode::kStamp), std::nullopt);
  EXPECT_EQ(world.store.saves, 1);
  EXPECT_EQ(world.process.endedWith, std::nullopt);
}

}  // namespace
}  // namespace linkstamp
