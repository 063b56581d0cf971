/*
 * Drives the two access modes through a fake world and checks the result code, the exact bytes on
 * standard output and what the store was asked. Each case builds its own FakeWorld and sets the
 * status, grant and answer before run(), so no calls or output carry over between cases.
 */
#include "access_report.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace linkstamp {
namespace {

using testing::Answer;
using testing::FakeWorld;

TEST(AccessStatusMode, ReportsWithoutAStoreOrARequest) {
  // The first row grants access yet expects notDetermined: a grant counts only once the status is
  // determined.
  const struct {
    AuthorizationStatus status;
    bool grant;
    const char* line;
  } cases[] = {
      {AuthorizationStatus::kNotDetermined, true, "{\"status\":\"notDetermined\"}\n"},
      {AuthorizationStatus::kDetermined, true, "{\"status\":\"fullAccess\"}\n"},
      {AuthorizationStatus::kDetermined, false, "{\"status\":\"denied\"}\n"},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.store.status = c.status;
    world.store.grant = c.grant;
    world.process.input = "not read";
    EXPECT_EQ(world.run(Mode::kAccessStatus), std::nullopt);
    EXPECT_EQ(world.process.stdoutBytes, c.line);
    EXPECT_EQ(world.store.storesMade, 0);
    EXPECT_EQ(world.store.accessRequests, 0);
  }
}

// The same request as a stamp run's, by the system's version, and the status
// after the answer, whichever it was.
TEST(RequestAccessMode, AsksAsAStampDoesAndReportsTheAnswer) {
  const std::string full = "requestFullAccessToReminders", older = "requestAccessToEntityType:1";
  // 14.0.0 is the first version that gets the full-access request, so it tests the boundary
  // itself. The rows also vary when and on which thread the answer comes, which must not change
  // the line.
  const struct {
    OsVersion version;
    bool grant;
    Answer answer;
    std::string request;
    const char* line;
  } cases[] = {
      {{14, 0, 0}, true, Answer::kNow, full, "{\"status\":\"fullAccess\"}\n"},
      {{14, 2, 0}, false, Answer::kLater, full, "{\"status\":\"denied\"}\n"},
      {{13, 6, 0}, true, Answer::kOnOtherThread, older, "{\"status\":\"fullAccess\"}\n"},
      {{12, 0, 0}, false, Answer::kNow, older, "{\"status\":\"denied\"}\n"},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    world.store.status = AuthorizationStatus::kNotDetermined;
    world.os.version = c.version;
    world.store.grant = c.grant;
    world.store.accessAnswer = c.answer;
    EXPECT_EQ(world.run(Mode::kRequestAccess), std::nullopt) << c.line;
    EXPECT_EQ(world.process.stdoutBytes, c.line);
    // Comparing the whole list also catches a repeated request or one of the other kind.
    EXPECT_EQ(world.store.calls, std::vector<std::string>{c.request});
    EXPECT_EQ(world.store.storesMade, 1);
  }
}

TEST(RequestAccessMode, NoAnswerTimesOutWithoutAStatus) {
  FakeWorld world;
  world.store.status = AuthorizationStatus::kNotDetermined;
  world.store.accessAnswer = Answer::kNever;
  const auto start = world.clock.now();
  EXPECT_EQ(world.run(Mode::kRequestAccess), ErrorCode::kTimeout);
  // The wait must last the full 25 second limit and end within 0.1 seconds after it, by the fake
  // world's clock.
  EXPECT_GE(world.clock.now() - start, Seconds{25.0});
  EXPECT_LT(world.clock.now() - start, Seconds{25.1});
  // A timeout must end the run before the status line is written, so the host never reads a status
  // that no answer backs.
  EXPECT_EQ(world.process.stdoutBytes, "");
}

}  // namespace
}  // namespace linkstamp
