// A hostile item file in the user's store. The input is written as the one
// item of a store in a private temporary directory, then the store is driven
// as a run drives it: lookup by identifier, fetch of every list and of the
// one list, every property read, then a new link set and saved. A refused
// save must leave the file's bytes exactly as they were; an accepted one
// must leave a file that reads back as the same reminder with the new link.
#include <libical/ical.h>
#include <stdlib.h>
#include <unistd.h>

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

#include "ical_item_linux.h"
#include "reminders_store_linux.h"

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

// The file as libical reads it, written out again without any link and
// without the marks libical leaves where it dropped something: what a save
// must not change.
std::string withoutLinks(const std::string& bytes) {
  icalcomponent* calendar = icalparser_parse_string(bytes.c_str());
  check(calendar != nullptr, "a reminder's file does not parse");
  for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c != nullptr;
       c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
    for (icalproperty_kind kind : {ICAL_URL_PROPERTY, ICAL_XLICERROR_PROPERTY}) {
      while (icalproperty* p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
      }
    }
  }
  char* text = icalcomponent_as_ical_string_r(calendar);
  std::string result(text);
  std::free(text);
  icalcomponent_free(calendar);
  return result;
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
  } else {
    std::optional<ItemFields> fields = parseItem(after);
    check(fields && fields->isReminder, "a saved file is no reminder");
    check(fields->url == kNewURL, "a saved file lacks the new link");
    check(fields->uid == uid && fields->notes == notes, "a save changed the identifier or the notes");
    check(fields->rewritable, "a saved file cannot be saved again");
    check(withoutLinks(after) == withoutLinks(bytes), "a save changed more than the link");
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
