#include "access_status.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace linkstamp {
namespace {

// EKAuthorizationStatus's raw values as the SDK header numbers them; the Mac
// tests hold the same table to the constants themselves.
TEST(AccessStatus, EventKitValuesByName) {
  const struct {
    long raw;
    const char* name;
  } cases[] = {
      {0, "notDetermined"},
      {1, "restricted"},
      {2, "denied"},
      {3, "fullAccess"},
      {4, "writeOnly"},
      // Values a later EventKit may add are no grant this program can use.
      {5, "denied"},
      {-1, "denied"},
  };
  for (const auto& c : cases) EXPECT_EQ(accessStatusName(accessStatusFromEventKit(c.raw)), c.name) << c.raw;
}

TEST(AccessStatus, LineIsOneJsonObjectAndALineFeed) {
  for (AccessStatus status : {AccessStatus::kNotDetermined, AccessStatus::kRestricted, AccessStatus::kDenied,
                              AccessStatus::kFullAccess, AccessStatus::kWriteOnly}) {
    const std::string line = accessStatusLine(status);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const auto parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed, nlohmann::json({{"status", accessStatusName(status)}}));
  }
  EXPECT_EQ(accessStatusLine(AccessStatus::kFullAccess), "{\"status\":\"fullAccess\"}\n");
}

}  // namespace
}  // namespace linkstamp
