#include "batch.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "access.h"
#include "apply.h"
#include "reply.h"
#include "request_check.h"
#include "resolve.h"
#include "run.h"

namespace linkstamp {
namespace {

std::string errorLine(ErrorCode code) {
  // The codes are plain ASCII words: nothing to escape.
  return R"({"error":")" + std::string(errorCodeText(code)) + "\"}";
}

// A reminder is its list and its identifier in that list.
using ReminderKey = std::pair<std::string, std::string>;

ReminderKey keyOf(const Reminder& reminder) {
  return {reminder.calendarIdentifier(), reminder.calendarItemIdentifier()};
}

// Requests for one reminder share one object, so that each sees the link
// the one before it wrote and saves over that save, as runs one after the
// other would.
void shareReminders(const std::vector<Run*>& runs) {
  std::map<ReminderKey, std::shared_ptr<Reminder>> seen;
  for (Run* run : runs) {
    if (run->reminder) run->reminder = seen.try_emplace(keyOf(*run->reminder), run->reminder).first->second;
  }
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
  std::optional<std::string> bytes = process.readAllInput();
  if (!bytes) process.fail(ErrorCode::kInvalidInput);
  // Each request a string of its own, let go once it is decoded, and the
  // input let go at once: the input is then held about once, whatever the
  // length of its lines, while the decoded requests grow. (Twice for the
  // moment of the copy: the batch's peak when its links are long.)
  std::vector<std::string> lines;
  {
    const std::vector<std::string_view> views = splitRequests(*bytes);
    lines.assign(views.begin(), views.end());
  }
  bytes.reset();

  std::vector<Run> runs(lines.size());
  std::vector<std::optional<ErrorCode>> outcomes(lines.size());
  std::vector<std::size_t> passed;  // the requests that passed their checks
  std::vector<Run*> checked;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    runs[i].input = decodeRequest(lines[i]);
    std::string().swap(lines[i]);  // before the link parser's transient, not after
    outcomes[i] = checkRequest(runs[i], platform.linkParser);
    // The search needs no link: it is parsed again from the request's text
    // just before its save, so one parsed link is held at a time rather than
    // one beside every request.
    runs[i].link.reset();
    if (outcomes[i]) continue;
    passed.push_back(i);
    checked.push_back(&runs[i]);
  }

  // No store before a request has passed its checks, so that a batch of
  // bad requests never makes the system ask the user. Both waits come
  // before the first save.
  Access access;
  if (!checked.empty()) {
    if (auto refused = obtainAccess(access, platform)) process.fail(*refused);
    for (Run* run : checked) run->store = access.store.get();
    std::vector<std::optional<ErrorCode>> resolved = resolveReminders(checked, platform);
    for (std::size_t k = 0; k < passed.size(); ++k) outcomes[passed[k]] = resolved[k];
    shareReminders(checked);
  }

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
