#include "read.h"

#include <cstdlib>
#include <vector>

#include "apply.h"
#include "json_line.h"
#include "reminder_details_json.h"
#include "request_lines.h"

namespace linkstamp {

std::optional<std::string> readReplyOf(const Run& run, const ReminderDetails& details, const TextEquality& text) {
  const Reminder& reminder = *run.reminder;
  const std::optional<std::string> url = reminder.URL();
  // Written straight into the line: a document built for each of ten
  // thousand lines would cost more than reading their reminders.
  JsonLine line;
  line.beginObject();
  line.key("id");
  if (!line.text(run.input->id)) return std::nullopt;
  line.key("nativeId");
  if (!line.text(reminder.calendarItemIdentifier())) return std::nullopt;
  // The apply rule's own comparison: a reminder the stamp would leave as it
  // is because it holds this link is linked, and no other.
  line.key("linked");
  line.boolean(url && text.equal(*url, run.input->url));
  line.key("url");
  if (!line.text(url ? *url : std::string_view())) return std::nullopt;
  if (!writeDetailsMembers(line, details)) return std::nullopt;
  line.endObject();
  return std::move(line.bytes());
}

std::string readErrorLine(const std::optional<std::string>& id, ErrorCode code) {
  JsonLine line;
  line.beginObject();
  line.key("id");
  // An id that decoded is UTF-8 by the request's rules.
  if (!id || !line.text(*id)) line.null();
  line.key("error");
  (void)line.text(errorCodeText(code));  // plain ASCII words
  line.endObject();
  return std::move(line.bytes());
}

void runRead(const Platform& platform) {
  Process& process = platform.process;
  // The same checks as a stamp's, so that a request is refused alike in
  // every mode.
  CheckedRequests requests = readCheckedRequests(platform);
  std::vector<Run>& runs = requests.runs;
  std::vector<std::optional<ErrorCode>>& outcomes = requests.outcomes;

  // A store only for requests that passed, and only once access is granted:
  // the status is read without asking, so nothing here ever prompts.
  std::unique_ptr<RemindersStore> store;
  if (!requests.checked.empty()) {
    if (platform.accessStatus() != AccessStatus::kFullAccess) {
      for (std::size_t i : requests.passed) outcomes[i] = ErrorCode::kAccessDenied;
    } else {
      store = platform.makeStore();
      resolveChecked(requests, *store, platform);
    }
  }

  for (std::size_t i = 0; i < runs.size(); ++i) {
    // No one would read the rest.
    if (platform.hostGone()) process.end(kHostGoneStatus);
    std::optional<std::string> line;
    if (!outcomes[i]) {
      if (std::optional<ReminderDetails> details = runs[i].reminder->details()) {
        line = readReplyOf(runs[i], *details, platform.text);
      }
      // Found, yet it cannot be told: as good as missing to the host.
      if (!line) outcomes[i] = ErrorCode::kReceiptMissing;
    }
    if (outcomes[i]) {
      line = readErrorLine(runs[i].input ? std::optional<std::string>(runs[i].input->id) : std::nullopt, *outcomes[i]);
    }
    line->push_back('\n');
    if (!process.writeReply(*line)) break;
    runs[i] = Run{};
  }
  process.end(0);
  std::abort();  // end never returns, which a compiler cannot see through a virtual call
}

}  // namespace linkstamp
