#include "driver.h"

#include <algorithm>

#include "apply.h"
#include "reply.h"
#include "resolve.h"
#include "run.h"
#include "wait.h"

namespace linkstamp {
namespace {

inline constexpr OsVersion kFullAccessSince{14, 0, 0};

bool isWebLink(const Link& link) {
  std::string scheme = link.scheme().value_or("");
  // The lower-cased scheme serves this test alone; the link is kept as given.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return scheme == "https" || scheme == "http";
}

void obtainAccess(Run& run, const Platform& platform) {
  run.store = platform.makeStore();
  // Read before asking: the user's answer to this run's own request changes it.
  const bool firstAnswer = run.store->authorizationStatusForReminders() == AuthorizationStatus::kNotDetermined;
  run.authorized = false;
  run.finished = false;
  MainQueue& mainQueue = platform.mainQueue;
  // Called on the store's thread: it only hands the answer to the main
  // thread. The error is never looked at; the flag alone decides.
  run.completion = [&run, &mainQueue](bool granted, const StoreError*) {
    mainQueue.post([&run, granted] {
      run.authorized = granted;
      run.finished = true;
    });
  };
  if (platform.osVersion.running() >= kFullAccessSince) {
    run.store->requestFullAccessToReminders(run.completion);
  } else {
    run.store->requestAccessToEntityType(kEntityTypeReminder, run.completion);
  }
  waitUntil(platform, [&run] { return run.finished; });
  if (!run.authorized) platform.process.fail(ErrorCode::kAccessDenied);
  // A store made before the grant can keep the empty view it had without
  // access; only a grant that this very request obtained needs the reset.
  // Here on the main thread, before the first lookup.
  if (firstAnswer) run.store->reset();
}

}  // namespace

int runLinkstamp(const Platform& platform) {
  Process& process = platform.process;
  Run run;

  if (auto bytes = process.readAllInput()) run.input = decodeRequest(*bytes);
  if (!run.input) process.fail(ErrorCode::kInvalidInput);

  run.link = platform.linkParser.parse(run.input->url);
  if (!run.link || !isWebLink(*run.link)) process.fail(ErrorCode::kInvalidLink);

  obtainAccess(run, platform);
  resolveReminder(run, platform);
  applyLink(run, platform);

  // Read back now, after the save, so the reply tells what the store holds.
  auto reply = serializeReply(run.input->id, run.reminder->calendarItemIdentifier(), run.applied,
                              run.reminder->URL().value_or(""));
  if (!reply) process.fail(ErrorCode::kSaveFailed);
  // Status 0 says the link is there. A reply that cannot be delivered
  // (standard output closed or full, its reader gone) changes nothing on
  // disk, so it does not change the status either.
  static_cast<void>(process.writeReply(*reply));
  return 0;
}

}  // namespace linkstamp
