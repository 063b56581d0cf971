#include "driver.h"

#include <utility>

#include "access.h"
#include "apply.h"
#include "reply.h"
#include "request_check.h"
#include "resolve.h"
#include "run.h"

namespace linkstamp {

int runLinkstamp(const Platform& platform) {
  Process& process = platform.process;
  // Each step runs only after the one before it succeeded.
  auto failOn = [&process](std::optional<ErrorCode> code) {
    if (code) process.fail(*code);
  };
  Run run;

  std::optional<std::string> bytes = process.readAllInput();
  if (!bytes) process.fail(ErrorCode::kInvalidInput);
  failOn(takeRequest(run, *bytes, platform.linkParser));
  // Decoded: the request's bytes need not stay beside the reminder's.
  bytes.reset();

  Access access;
  failOn(obtainAccess(access, platform));
  run.store = access.store.get();
  failOn(resolveReminder(run, platform));
  failOn(applyLink(run, platform));

  // Read back now, after the save, so the reply tells what the store holds.
  std::optional<std::string> reply = replyOf(run);
  if (!reply) process.fail(ErrorCode::kSaveFailed);
  // Status 0 says the link is there. A reply that cannot be delivered
  // (standard output closed or full, its reader gone) changes nothing on
  // disk, so it does not change the status either.
  static_cast<void>(process.writeReply(std::move(*reply)));
  return 0;
}

}  // namespace linkstamp
