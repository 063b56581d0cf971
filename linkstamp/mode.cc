#include "mode.h"

#include <string_view>

#include "access_report.h"
#include "batch.h"
#include "driver.h"
#include "read.h"
#include "unlink.h"
#include "watch.h"

namespace linkstamp {

Mode chooseMode(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return Mode::kStamp;
  const std::string_view first = argv[1];
  if (first == "--access-status") return Mode::kAccessStatus;
  if (first == "--request-access") return Mode::kRequestAccess;
  if (first == "--batch") return Mode::kBatch;
  if (first == "--watch") return Mode::kWatch;
  if (first == "--unlink") return Mode::kUnlink;
  if (first == "--read") return Mode::kRead;
  return Mode::kStamp;
}

int runMode(Mode mode, const Platform& platform) {
  switch (mode) {
    case Mode::kAccessStatus:
      return runAccessStatus(platform);
    case Mode::kRequestAccess:
      return runRequestAccess(platform);
    case Mode::kBatch:
      runBatch(platform);
    case Mode::kWatch:
      runWatch(platform);
    case Mode::kUnlink:
      runUnlink(platform);
    case Mode::kRead:
      runRead(platform);
    case Mode::kStamp:
      break;
  }
  return runLinkstamp(platform);
}

}  // namespace linkstamp
