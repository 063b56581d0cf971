#include "access_report.h"

#include "access.h"

namespace linkstamp {
namespace {

int writeStatus(const Platform& platform) {
  // The host tells a failed write by the missing line; the status stays 0
  // as for every answer.
  (void)platform.process.writeReply(accessStatusLine(platform.accessStatus()));
  return 0;
}

}  // namespace

int runAccessStatus(const Platform& platform) { return writeStatus(platform); }

int runRequestAccess(const Platform& platform) {
  Access access;
  if (!askForAccess(access, platform)) platform.process.fail(ErrorCode::kTimeout);
  return writeStatus(platform);
}

}  // namespace linkstamp
