// The access status table held to the SDK's own constants.
#import <EventKit/EventKit.h>

#include <gtest/gtest.h>

#include "platform_mac.h"

namespace linkstamp {
namespace {

TEST(EventKitAccessStatus, EachConstantHasItsName) {
  const struct {
    EKAuthorizationStatus status;
    std::string_view name;
  } cases[] = {
      {EKAuthorizationStatusNotDetermined, "notDetermined"},
      {EKAuthorizationStatusRestricted, "restricted"},
      {EKAuthorizationStatusDenied, "denied"},
  // The grant before macOS 14; deprecated from 14 on, which calls it
  // full access.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
      {EKAuthorizationStatusAuthorized, "fullAccess"},
#pragma clang diagnostic pop
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accessStatusName(accessStatusFromEventKit(c.status)), c.name) << c.status;
  }
  if (@available(macOS 14.0, *)) {
    EXPECT_EQ(accessStatusName(accessStatusFromEventKit(EKAuthorizationStatusFullAccess)), "fullAccess");
    EXPECT_EQ(accessStatusName(accessStatusFromEventKit(EKAuthorizationStatusWriteOnly)), "writeOnly");
  }
}

}  // namespace
}  // namespace linkstamp
