// A hostile item file in the user's store. The input is written as the one
// item of a store in a private temporary directory, then the store is driven
// as a run drives it: lookup by identifier, fetch of every list and of the
// one list, every property read, searches told what they look for, then a
// new link set and saved. A refused save must leave the file's bytes exactly
// as they were; an accepted one must leave the same bytes but for one URL
// property, which is checked here on the bytes alone, without the reader.
// Deterministic for a given input.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "item_format.h"
#include "reminders_store_linux.h"
#include "resolve.h"
#include "text_equality_linux.h"

namespace {

namespace fs = std::filesystem;
using namespace linkstamp;

constexpr char kList[] = "Inbox";
constexpr char kIdentifier[] = "item";
constexpr char kNewURL[] = "https://notes.example/n/fuzz";

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "store_item_fuzz: %s\n", what);
    std::abort();
  }
}

class LinkText final : public Link {
 public:
  std::optional<std::string> scheme() const override { return "https"; }
  std::string absoluteString() const override { return kNewURL; }
};

// Made once per process and removed at exit. Memory-backed when possible:
// every accepted save flushes the file and its directory.
struct Store {
  Store() {
    fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "store-item-fuzz-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    root = pattern;
    fs::create_directory(root / kList);
    item = root / kList / (std::string(kIdentifier) + ".ics");
  }
  ~Store() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  fs::path item;
};

Store& store() {
  static Store instance;
  return instance;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  check(static_cast<bool>(out), "cannot write the item file");
}

// Waits for the store's answer, which comes on a thread of its own.
std::optional<ReminderList> fetch(RemindersStore& s, std::shared_ptr<Predicate> predicate) {
  auto answer = std::make_shared<std::promise<std::optional<ReminderList>>>();
  std::future<std::optional<ReminderList>> result = answer->get_future();
  s.fetchRemindersMatchingPredicate(std::move(predicate), [answer](const std::optional<ReminderList>& reminders) {
    answer->set_value(reminders);  // throws, and so stops the run, on a second call
  });
  return result.get();
}

bool startsWithName(const std::string& text, std::size_t at, std::string_view upper) {
  if (text.size() - at < upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[at + i])) != upper[i]) return false;
  }
  return true;
}

// Past the line feed that ends the folded property starting at at (a line
// feed followed by a space or tab continues it), or the end of the text.
std::size_t propertyEnd(const std::string& text, std::size_t at) {
  for (std::size_t lf = text.find('\n', at); lf != std::string::npos; lf = text.find('\n', lf + 1)) {
    if (lf + 1 >= text.size() || (text[lf + 1] != ' ' && text[lf + 1] != '\t')) return lf + 1;
  }
  return text.size();
}

// The property's text with its folds and its final line break taken out,
// and whether none of its physical lines is longer than 75 octets.
std::string unfolded(const std::string& property, bool* short_lines) {
  std::string out;
  std::size_t lineLength = 0;
  *short_lines = true;
  for (std::size_t i = 0; i < property.size(); ++i) {
    char c = property[i];
    if (c == '\r' && i + 1 < property.size() && property[i + 1] == '\n') continue;
    if (c == '\n') {
      if (lineLength > 75) *short_lines = false;
      lineLength = 0;
      if (i + 1 < property.size()) ++i;  // the space or tab of the fold
      continue;
    }
    out += c;
    ++lineLength;
  }
  if (lineLength > 75) *short_lines = false;
  return out;
}

bool isUrlStart(const std::string& text, std::size_t at) {
  return startsWithName(text, at, "URL") && at + 3 < text.size() && (text[at + 3] == ';' || text[at + 3] == ':');
}

// Whether after is before with one whole URL property put in the place of
// another, or added at the start of a line END:VTODO, the new one folded to
// lines of at most 75 octets and carrying url.
bool onlyTheLinkChanged(const std::string& before, const std::string& after, const std::string& url) {
  for (std::size_t at = 0; at < after.size(); at = propertyEnd(after, at)) {
    const std::size_t end = propertyEnd(after, at);
    bool shortLines = false;
    const std::string added = unfolded(after.substr(at, end - at), &shortLines);
    // A name may be folded too, so it is looked at unfolded.
    if (!isUrlStart(added, 0) || !shortLines || !added.ends_with(":" + url) || after[end - 1] != '\n') continue;
    const std::string_view prefix(after.data(), at);
    const std::string_view suffix(after.data() + end, after.size() - end);
    if (prefix.size() + suffix.size() > before.size() || !std::string_view(before).starts_with(prefix) ||
        !std::string_view(before).ends_with(suffix)) {
      continue;
    }
    const std::string removed = before.substr(at, before.size() - suffix.size() - at);
    bool ignored = false;
    if (removed.empty()) {
      const std::string next = unfolded(before.substr(at, propertyEnd(before, at) - at), &ignored);
      if (next.size() == 9 && startsWithName(next, 0, "END:VTODO")) return true;
      continue;
    }
    if (isUrlStart(unfolded(removed, &ignored), 0) && propertyEnd(removed, 0) == removed.size() &&
        removed.back() == '\n') {
      return true;
    }
  }
  return false;
}

// A search for hint over the store finds the reminder whenever the reader
// and the matcher say it matches: skipping by raw bytes never loses a match.
void checkSearch(RemindersStore& s, const ReminderList& all, const SearchHint& hint) {
  static const IcuTextEquality text;
  if (firstMatch(all, hint.rawId, hint.marker, text) == nullptr) return;
  auto answer = std::make_shared<std::promise<std::optional<ReminderList>>>();
  std::future<std::optional<ReminderList>> result = answer->get_future();
  s.fetchRemindersForSearch(s.predicateForRemindersInCalendars(nullptr), hint,
                            [answer](const std::optional<ReminderList>& reminders) { answer->set_value(reminders); });
  std::optional<ReminderList> found = result.get();
  check(found && firstMatch(*found, hint.rawId, hint.marker, text) != nullptr, "a search skipped a match");
}

void readAll(const Reminder& reminder) {
  check(reminder.calendarItemIdentifier() == kIdentifier, "the identifier is not the file's name");
  volatile std::size_t sink = 0;
  sink = sink + reminder.calendarItemExternalIdentifier().value_or("").size();
  sink = sink + reminder.notes().value_or("").size();
  std::optional<std::string> url = reminder.URL();
  if (url) check(!url->empty(), "an empty link reads as a link");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  writeFile(store().item, bytes);

  auto s = makeLinuxRemindersStore(store().root);
  std::shared_ptr<CalendarItem> item = s->calendarItemWithIdentifier(kIdentifier);
  Reminder* reminder = item ? item->asReminder() : nullptr;

  std::optional<ReminderList> all = fetch(*s, s->predicateForRemindersInCalendars(nullptr));
  check(all.has_value(), "fetching every list gave no array");
  check(all->size() == (reminder ? 1u : 0u), "the lookup and the fetch disagree on the item");
  for (const auto& r : *all) readAll(*r);
  if (!all->empty()) {
    const Reminder& only = *all->front();
    std::string notes = only.notes().value_or("");
    std::string firstLine = notes.substr(0, notes.find_first_of("\r\n"));
    for (const SearchHint& hint : {SearchHint{only.calendarItemExternalIdentifier().value_or(""), ""},
                                   SearchHint{"", firstLine}, SearchHint{"", "MARK"}, SearchHint{"K", "a,b"}}) {
      checkSearch(*s, *all, hint);
    }
  }

  std::shared_ptr<Calendar> list = s->calendarWithIdentifier(kList);
  check(list != nullptr, "the list is not found");
  std::vector<std::shared_ptr<Calendar>> lists{list};
  std::optional<ReminderList> inList = fetch(*s, s->predicateForRemindersInCalendars(&lists));
  check(inList && inList->size() == all->size(), "fetching the one list differs from fetching all");

  if (reminder == nullptr) {
    check(readFile(store().item) == bytes, "reading changed the file");
    return 0;
  }
  readAll(*reminder);
  const std::optional<std::string> uid = reminder->calendarItemExternalIdentifier();
  const std::optional<std::string> notes = reminder->notes();

  reminder->setURL(LinkText());
  const bool saved = s->saveReminder(*reminder, true);
  const std::string after = readFile(store().item);
  if (!saved) {
    check(after == bytes, "a refused save changed the file");
  } else if (after == bytes) {
    // Nothing left to do: the file already carried exactly this link.
    std::optional<ItemFields> fields = parseItem(after);
    check(fields && fields->isReminder && fields->url == kNewURL, "a save that wrote nothing had work to do");
  } else {
    check(onlyTheLinkChanged(bytes, after, kNewURL), "a save changed more than the link");
    std::optional<ItemFields> fields = parseItem(after);
    check(fields && fields->isReminder, "a saved file is no reminder");
    check(fields->url == kNewURL, "a saved file lacks the new link");
    check(fields->uid == uid && notesIn(after, *fields) == notes, "a save changed the identifier or the notes");
    check(fields->rewritable, "a saved file cannot be saved again");
    std::shared_ptr<CalendarItem> again = s->calendarItemWithIdentifier(kIdentifier);
    check(again && again->asReminder() && again->asReminder()->URL() == kNewURL,
          "the store does not read the saved link back");
  }
  // A save, accepted or not, leaves nothing else in the list.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(store().root / kList)) ++entries;
  check(entries == 1, "a save left a file behind");
  return 0;
}
