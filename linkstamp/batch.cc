#include "batch.h"

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "access.h"
#include "apply.h"
#include "reply.h"
#include "request_check.h"
#include "request_lines.h"
#include "run.h"
#include "shared_reminders.h"

namespace linkstamp {
namespace {

std::string errorLine(ErrorCode code) {
  // The codes are plain ASCII words: nothing to escape.
  return R"({"error":")" + std::string(errorCodeText(code)) + "\"}";
}

}  // namespace

std::vector<std::string_view> splitRequests(std::string_view input) {
  std::vector<std::string_view> lines;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    lines.push_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return lines;
}

void runBatch(const Platform& platform) {
  Process& process = platform.process;
  CheckedRequests requests = readCheckedRequests(platform);
  std::vector<Run>& runs = requests.runs;
  std::vector<std::optional<ErrorCode>>& outcomes = requests.outcomes;

  Access access;
  resolveForSaving(requests, access, platform);

  // After a failed save the shared object is rolled back to what it read,
  // and the batch cannot tell what the store holds instead; so a later
  // request for that reminder is not tried on it and fails alike.
  std::set<ReminderKey> unsaved;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!outcomes[i]) {
      ReminderKey key = keyOf(*runs[i].reminder);
      if (unsaved.count(key) != 0) {
        outcomes[i] = ErrorCode::kSaveFailed;
      } else if (!(outcomes[i] = checkRequest(runs[i], platform.linkParser))) {
        outcomes[i] = applyLink(runs[i], platform);
        if (outcomes[i]) unsaved.insert(std::move(key));
      }
      // The reply reads the link back from the reminder: the request's own
      // copies of it go before that copy is made.
      runs[i].link.reset();
      std::string().swap(runs[i].input->url);
      runs[i].input->previousUrl.reset();
    }
    std::optional<std::string> line = outcomes[i] ? errorLine(*outcomes[i]) : replyOf(runs[i]);
    // A reply that cannot be serialised fails as in a run of its own.
    if (!line) line = errorLine(ErrorCode::kSaveFailed);
    // A host that no longer reads would not hear of the saves still to
    // come, so none is made. The status stays 0, as in a single run whose
    // reply cannot be delivered: the saves made so far are on disk, and
    // status 1 would say that nothing changed.
    line->push_back('\n');  // in place: a long link is not copied once more
    if (!process.writeReply(std::move(*line))) break;
    // Answered: its request, link and (unless a later request shares it)
    // reminder need not stay while the rest are saved.
    runs[i] = Run{};
  }
  process.end(0);
  std::abort();  // end never returns, which a compiler cannot see through a virtual call
}

}  // namespace linkstamp
