#include "access_status.h"

#include <array>
#include <utility>

namespace linkstamp {
namespace {

// EKAuthorizationStatus's raw values; the Mac tests hold them to the SDK's
// constants.
constexpr std::array<std::pair<long, AccessStatus>, 5> kEventKitStatuses = {{
    {0, AccessStatus::kNotDetermined},
    {1, AccessStatus::kRestricted},
    {2, AccessStatus::kDenied},
    {3, AccessStatus::kFullAccess},
    {4, AccessStatus::kWriteOnly},
}};

}  // namespace

std::string_view accessStatusName(AccessStatus status) {
  switch (status) {
    case AccessStatus::kNotDetermined:
      return "notDetermined";
    case AccessStatus::kRestricted:
      return "restricted";
    case AccessStatus::kDenied:
      return "denied";
    case AccessStatus::kFullAccess:
      return "fullAccess";
    case AccessStatus::kWriteOnly:
      return "writeOnly";
  }
  return "denied";
}

std::string accessStatusLine(AccessStatus status) {
  // The names are plain ASCII letters: nothing to escape.
  return R"({"status":")" + std::string(accessStatusName(status)) + "\"}\n";
}

AccessStatus accessStatusFromEventKit(long raw) {
  for (const auto& [value, status] : kEventKitStatuses) {
    if (value == raw) return status;
  }
  return AccessStatus::kDenied;
}

}  // namespace linkstamp
