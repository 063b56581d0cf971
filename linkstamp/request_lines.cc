#include "request_lines.h"

#include <string>
#include <string_view>

#include "batch.h"
#include "request_check.h"
#include "resolve.h"
#include "shared_reminders.h"

namespace linkstamp {

CheckedRequests readCheckedRequests(const Platform& platform) {
  Process& process = platform.process;
  std::optional<std::string> bytes = process.readAllInput();
  if (!bytes) process.fail(ErrorCode::kInvalidInput);
  // Each request a string of its own, let go once it is decoded, and the
  // input let go at once: the input is then held about once, whatever the
  // length of its lines, while the decoded requests grow. (Twice for the
  // moment of the copy: the peak when the links are long.)
  std::vector<std::string> lines;
  {
    const std::vector<std::string_view> views = splitRequests(*bytes);
    lines.assign(views.begin(), views.end());
  }
  bytes.reset();

  CheckedRequests requests;
  requests.runs.resize(lines.size());
  requests.outcomes.resize(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Run& run = requests.runs[i];
    run.input = decodeRequest(lines[i]);
    std::string().swap(lines[i]);  // before the link parser's transient, not after
    requests.outcomes[i] = checkRequest(run, platform.linkParser);
    // A search needs no link, and a mode that writes one parses it again
    // from the request's text just before its save: one parsed link is held
    // at a time rather than one beside every request.
    run.link.reset();
    if (requests.outcomes[i]) continue;
    requests.passed.push_back(i);
    requests.checked.push_back(&run);
  }
  return requests;
}

void resolveChecked(CheckedRequests& requests, RemindersStore& store, const Platform& platform) {
  for (Run* run : requests.checked) run->store = &store;
  std::vector<std::optional<ErrorCode>> resolved = resolveReminders(requests.checked, platform);
  for (std::size_t k = 0; k < requests.passed.size(); ++k) requests.outcomes[requests.passed[k]] = resolved[k];
}

void resolveForSaving(CheckedRequests& requests, Access& access, const Platform& platform) {
  if (requests.checked.empty()) return;
  if (auto refused = obtainAccess(access, platform)) platform.process.fail(*refused);
  resolveChecked(requests, *access.store, platform);
  shareReminders(requests.checked);
}

}  // namespace linkstamp
