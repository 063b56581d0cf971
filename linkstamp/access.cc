#include "access.h"

#include "wait.h"

namespace linkstamp {
namespace {

inline constexpr OsVersion kFullAccessSince{14, 0, 0};

}  // namespace

bool askForAccess(Access& access, const Platform& platform) {
  access.store = platform.makeStore();
  // Read before asking: the user's answer to this request changes it.
  access.firstAnswer = access.store->authorizationStatusForReminders() == AuthorizationStatus::kNotDetermined;
  access.authorized = false;
  access.finished = false;
  MainQueue& mainQueue = platform.mainQueue;
  // Called on the store's thread: it only hands the answer to the main
  // thread. The error is never looked at; the flag alone decides.
  access.completion = [&access, &mainQueue](bool granted, const StoreError*) {
    mainQueue.post([&access, granted] {
      access.authorized = granted;
      access.finished = true;
    });
  };
  if (platform.osVersion.running() >= kFullAccessSince) {
    access.store->requestFullAccessToReminders(access.completion);
  } else {
    access.store->requestAccessToEntityType(kEntityTypeReminder, access.completion);
  }
  return waitAtMostTheLimit(platform, [&access] { return access.finished; });
}

std::optional<ErrorCode> obtainAccess(Access& access, const Platform& platform) {
  if (!askForAccess(access, platform)) return ErrorCode::kTimeout;
  if (!access.authorized) return ErrorCode::kAccessDenied;
  // A store made before the grant can keep the empty view it had without
  // access; only a grant that this very request obtained needs the reset.
  // Here on the main thread, before the first lookup.
  if (access.firstAnswer) access.store->reset();
  return std::nullopt;
}

}  // namespace linkstamp
