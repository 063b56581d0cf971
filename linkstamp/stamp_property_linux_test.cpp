// The built program over random stores and random requests. Each case is
// made from its own fixed seed; the expected outcome is worked out here from
// the rules alone (how a reminder is found, when a link may be replaced),
// then the run is checked against it: the reply, that only the reminder it
// names may have changed, and that the changed file kept every property but
// its link.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>

#include "program_test_support_linux.h"

namespace linkstamp::testing {
namespace {

constexpr int kCases = 300;
constexpr std::string_view kPrefix = "x-apple-reminder://";

// Texts with the same key are canonically equivalent; different keys are
// different texts in every sense.
struct Keyed {
  std::string text;
  int key;
};

// Links a reminder may carry. Only the ASCII ones go into a request's url,
// which has to pass the link check; the others test equivalence against
// previousUrl.
const std::vector<Keyed> kLinks = {
    {"https://e.com/n/1", 1},        {"https://E.com/n/1", 2},          {"https://e.com/n/1/", 3},
    {"HTTPS://e.com/n/1", 4},        {"http://e.com/n/1", 5},           {"https://e.com/n/2", 6},
    {"https://e.com/caf\xC3\xA9", 7}, {"https://e.com/cafe\xCC\x81", 7},
};
constexpr std::size_t kRequestableLinks = 6;
constexpr int kNfcLinkKey = 7;  // the last two, one composed, one decomposed

// Lines of notes, and markers.
const std::vector<Keyed> kLines = {
    {"m-1", 1},          {"m-2", 2},         {"caf\xC3\xA9", 3}, {"cafe\xCC\x81", 3},
    {" m-1", 4},         {"m-1 and more", 5}, {"groceries", 6},  {"", 0},
};
constexpr int kEmptyLine = 7;
const Keyed kAbsentMarker{"not-in-any-note", 99};

const std::vector<std::string> kListNames = {"Inbox", "Work", "Zed", "a-list"};
const std::vector<std::string> kFileIds = {"a1", "b2", "c3", "Zz", "groceries", "uid-1"};
const std::vector<std::string> kUids = {"uid-1", "uid-2", "a1", "u-9"};

struct Item {
  std::string list;
  std::string id;  // the file name without ".ics"
  bool reminder = true;
  std::optional<std::string> uid;
  std::vector<int> noteLines;        // indices into kLines; empty: no DESCRIPTION
  std::optional<int> link;           // index into kLinks
  bool emptyUrlLine = false;         // "URL:" with no value
  std::string bytes;
  fs::path path(const fs::path& root) const { return root / list / (id + ".ics"); }
};

struct Store {
  std::vector<std::string> lists;  // sorted
  std::vector<Item> items;         // sorted by list, then id
};

struct Request {
  std::string id;
  std::optional<std::string> nativeId;
  std::optional<std::string> listId;
  Keyed marker;
  int url;                          // index into kLinks
  std::optional<int> previousUrl;  // index into kLinks
};

class Random {
 public:
  explicit Random(unsigned seed) : engine_(seed) {}
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
  }
  std::mt19937& engine() { return engine_; }

 private:
  std::mt19937 engine_;
};

std::string itemBytes(Item& item, Random& random) {
  std::vector<std::string> props;
  if (item.uid) props.push_back("UID:" + *item.uid + "\r\n");
  std::string summary = "SUMMARY:item " + item.id;
  // Long enough, now and then, that the writer has to fold it.
  if (random.chance(30)) summary += " with a title that runs well past seventy-five octets, to be folded";
  props.push_back(summary + "\r\n");
  if (!item.noteLines.empty()) {
    std::string notes;
    for (std::size_t i = 0; i < item.noteLines.size(); ++i) {
      if (i > 0) notes += random.chance(70) ? "\\n" : "\xE2\x80\xA8";  // LF or LINE SEPARATOR
      notes += kLines[static_cast<std::size_t>(item.noteLines[i])].text;
    }
    props.push_back("DESCRIPTION:" + notes + "\r\n");
  }
  bool timezone = false;
  if (random.chance(40)) props.push_back("X-TIDE-FLAG;X-KIND=sticky:kept value\r\n");
  if (random.chance(30)) props.push_back("PRIORITY:5\r\n");
  if (random.chance(30)) props.push_back("CATEGORIES:home,errands\r\n");
  if (random.chance(30)) {
    props.push_back(std::string(item.reminder ? "DUE" : "DTSTART") + ";TZID=Europe/Test:20240301T090000\r\n");
    timezone = true;
  }
  if (item.emptyUrlLine) {
    props.push_back("URL:\r\n");
  } else if (item.link) {
    std::string line = random.chance(25) ? "URL;VALUE=URI:" : "URL:";
    line += kLinks[static_cast<std::size_t>(*item.link)].text + "\r\n";
    // A second link after the first: the first is the one that counts.
    if (random.chance(10)) line += "URL:https://second.example/\r\n";
    props.push_back(line);
  }
  std::shuffle(props.begin(), props.end(), random.engine());
  std::string body;
  for (const std::string& p : props) body += p;
  if (random.chance(25)) body += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:ring\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
  std::string kind = item.reminder ? "VTODO" : "VEVENT";
  std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\n";
  if (timezone) {
    calendar +=
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Test\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  }
  return calendar + "BEGIN:" + kind + "\r\n" + body + "END:" + kind + "\r\nEND:VCALENDAR\r\n";
}

Store randomStore(Random& random) {
  Store store;
  std::vector<std::string> names = kListNames;
  std::shuffle(names.begin(), names.end(), random.engine());
  names.resize(1 + static_cast<std::size_t>(random.below(3)));
  std::sort(names.begin(), names.end());
  store.lists = names;
  for (const std::string& list : store.lists) {
    std::vector<std::string> ids = kFileIds;
    std::shuffle(ids.begin(), ids.end(), random.engine());
    ids.resize(static_cast<std::size_t>(random.below(5)));
    std::sort(ids.begin(), ids.end());
    for (const std::string& id : ids) {
      Item item;
      item.list = list;
      item.id = id;
      item.reminder = !random.chance(15);
      if (random.chance(70)) item.uid = random.pick(kUids);
      if (random.chance(75)) {
        int lines = 1 + random.below(3);
        for (int i = 0; i < lines; ++i) {
          int line = random.below(static_cast<int>(kLines.size()));
          // A leading space stays only inside the value, never right after the colon.
          if (i == 0 && kLines[static_cast<std::size_t>(line)].text.starts_with(' ')) line = 0;
          item.noteLines.push_back(line);
        }
      }
      int url = random.below(100);
      if (url < 10) {
        item.emptyUrlLine = true;
      } else if (url < 65) {
        item.link = random.below(static_cast<int>(kLinks.size()));
      }
      item.bytes = itemBytes(item, random);
      store.items.push_back(std::move(item));
    }
  }
  return store;
}

std::string withPrefixes(const std::string& base, Random& random) {
  switch (random.below(6)) {
    case 0:
    case 1:
      return base;
    case 2:
    case 3:
      return std::string(kPrefix) + base;
    case 4:  // twice, and inside the text
      return std::string(kPrefix) + base.substr(0, 1) + std::string(kPrefix) + base.substr(1);
    default:  // in capitals: not the prefix
      return "X-APPLE-REMINDER://" + base;
  }
}

Request randomRequest(const Store& store, Random& random) {
  Request request;
  std::vector<std::string> bases = {"nope"};
  for (const Item& item : store.items) {
    bases.push_back(item.id);
    if (item.uid) bases.push_back(*item.uid);
  }
  request.id = withPrefixes(random.pick(bases), random);
  int native = random.below(10);
  if (native == 0) {
    request.nativeId = "";
  } else if (native == 1) {
    request.nativeId = "nope";
  } else if (native <= 4 && !store.items.empty()) {
    request.nativeId = random.pick(store.items).id;
  }
  int list = random.below(10);
  if (list == 0) {
    request.listId = "";
  } else if (list == 1) {
    request.listId = "Nope";
  } else if (list <= 5) {
    request.listId = random.pick(store.lists);
  }
  request.marker = random.chance(15) ? kAbsentMarker : random.pick(kLines);
  request.url = random.below(static_cast<int>(kRequestableLinks));
  if (random.chance(60)) {
    std::vector<int> carried;
    for (const Item& item : store.items) {
      if (item.link) carried.push_back(*item.link);
    }
    if (!carried.empty() && random.chance(50)) {
      // A link some reminder carries, now and then in its other Unicode form.
      int link = random.pick(carried);
      if (kLinks[static_cast<std::size_t>(link)].key == kNfcLinkKey && random.chance(50)) link = link == 6 ? 7 : 6;
      request.previousUrl = link;
    } else {
      request.previousUrl = random.below(static_cast<int>(kLinks.size()));
    }
  }
  return request;
}

std::string requestJson(const Request& r) {
  nlohmann::json j = {{"id", r.id},
                      {"marker", r.marker.text},
                      {"url", kLinks[static_cast<std::size_t>(r.url)].text}};
  if (r.nativeId) j["nativeId"] = *r.nativeId;
  if (r.listId) j["listId"] = *r.listId;
  if (r.previousUrl) j["previousUrl"] = kLinks[static_cast<std::size_t>(*r.previousUrl)].text;
  return j.dump();
}

// ---- The expected outcome, from the rules.

std::string withoutPrefix(std::string id) {
  for (std::size_t at; (at = id.find(kPrefix)) != std::string::npos;) id.erase(at, kPrefix.size());
  return id;
}

bool nameable(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The store's direct lookup: the item file of that name in the first list
// that has one.
const Item* lookUp(const Store& store, const std::string& identifier) {
  if (!nameable(identifier)) return nullptr;
  for (const Item& item : store.items) {
    if (item.id == identifier) return &item;
  }
  return nullptr;
}

bool notesHoldMarker(const Item& item, const Keyed& marker) {
  if (marker.text.empty()) return false;
  return std::any_of(item.noteLines.begin(), item.noteLines.end(),
                     [&](int line) { return kLines[static_cast<std::size_t>(line)].key == marker.key; });
}

const Item* expectedReminder(const Store& store, const Request& request) {
  const std::string rawId = withoutPrefix(request.id);
  std::vector<std::string> chain;
  if (request.nativeId) chain.push_back(*request.nativeId);
  chain.push_back(request.id);
  chain.push_back(rawId);
  for (const std::string& identifier : chain) {
    if (const Item* item = lookUp(store, identifier)) {
      if (item->reminder) return item;
      break;  // an item of another kind: on to the search
    }
  }
  bool oneList = request.listId && nameable(*request.listId) &&
                 std::find(store.lists.begin(), store.lists.end(), *request.listId) != store.lists.end();
  for (const Item& item : store.items) {
    if (!item.reminder || (oneList && item.list != *request.listId)) continue;
    if (item.id == rawId || item.uid == rawId || notesHoldMarker(item, request.marker)) return &item;
  }
  return nullptr;
}

bool expectedApplied(const Item& item, const Request& request) {
  if (!item.link) return true;
  int existing = kLinks[static_cast<std::size_t>(*item.link)].key;
  if (existing == kLinks[static_cast<std::size_t>(request.url)].key) return true;
  if (!request.previousUrl) return false;
  return existing == kLinks[static_cast<std::size_t>(*request.previousUrl)].key;
}

// ---- Reading a file back with libical.

struct Calendar {
  explicit Calendar(const std::string& bytes) : root(icalparser_parse_string(bytes.c_str())) {}
  ~Calendar() {
    if (root) icalcomponent_free(root);
  }
  Calendar(const Calendar&) = delete;
  Calendar& operator=(const Calendar&) = delete;
  icalcomponent* root;
};

std::string propertyText(icalproperty* p) {
  char* text = icalproperty_as_ical_string_r(p);
  std::string result(text);
  std::free(text);
  return result;
}

bool isEmptyUrlMark(icalproperty* p) {
  if (icalproperty_isa(p) != ICAL_XLICERROR_PROPERTY) return false;
  const char* text = icalproperty_get_xlicerror(p);
  return text != nullptr && std::string_view(text).starts_with("No value for URL property");
}

// Every component's kind and every property in file order, leaving out the
// reminder's first URL and the mark libical leaves for an empty URL line.
void describe(icalcomponent* component, std::vector<std::string>& out, icalproperty** firstUrl) {
  out.push_back(std::string("component ") + icalcomponent_kind_to_string(icalcomponent_isa(component)));
  bool reminder = icalcomponent_isa(component) == ICAL_VTODO_COMPONENT;
  for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); p;
       p = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
    if (reminder && icalproperty_isa(p) == ICAL_URL_PROPERTY && *firstUrl == nullptr) {
      *firstUrl = p;
      continue;
    }
    if (reminder && isEmptyUrlMark(p)) continue;
    out.push_back(propertyText(p));
  }
  for (icalcomponent* c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c;
       c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
    describe(c, out, firstUrl);
  }
}

std::string describeCase(unsigned seed, const Store& store, const Request& request) {
  std::ostringstream text;
  text << "seed " << seed << "\nrequest " << requestJson(request) << "\nlists:";
  for (const std::string& list : store.lists) text << " " << list;
  text << "\n";
  for (const Item& item : store.items) {
    text << "--- " << item.list << "/" << item.id << ".ics\n" << item.bytes;
  }
  return text.str();
}

void checkCase(unsigned seed) {
  Random random(seed);
  Store store = randomStore(random);
  Request request = randomRequest(store, random);
  SCOPED_TRACE(describeCase(seed, store, request));

  TempDir dir;
  const fs::path root = dir.path() / "data" / "reminders";
  for (const std::string& list : store.lists) fs::create_directories(root / list);
  for (const Item& item : store.items) writeFile(item.path(root), item.bytes);
  const Tree before = snapshot(root);

  ChildResult run = runChild(LINKSTAMP_PROGRAM, requestJson(request), {"XDG_DATA_HOME=" + (dir.path() / "data").string()});
  Tree after = snapshot(root);

  const Item* target = expectedReminder(store, request);
  if (target == nullptr) {
    EXPECT_TRUE(run.exited && run.status == 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "reminders_receipt_missing");
    EXPECT_TRUE(after == before) << "a run that found nothing changed the store";
    return;
  }
  const bool applied = expectedApplied(*target, request);
  if (applied && target->noteLines == std::vector<int>{kEmptyLine}) {
    // libical drops a DESCRIPTION with no value, and a file it could not
    // read whole is never written back.
    EXPECT_TRUE(run.exited && run.status == 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "reminders_url_save_failed");
    EXPECT_TRUE(after == before) << "a refused save changed the store";
    return;
  }
  const std::string url = kLinks[static_cast<std::size_t>(request.url)].text;
  const std::string kept = target->link ? kLinks[static_cast<std::size_t>(*target->link)].text : "";

  ASSERT_TRUE(run.exited && run.status == 0) << "status " << run.status << ", stderr " << run.err;
  EXPECT_EQ(run.err, "");
  nlohmann::json reply = nlohmann::json::parse(run.out, nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(reply.is_object()) << run.out;
  EXPECT_EQ(reply.value("id", "?"), request.id);
  EXPECT_EQ(reply.value("nativeId", "?"), target->id);
  EXPECT_EQ(reply.value("applied", !applied), applied);
  EXPECT_EQ(reply.value("url", "?"), applied ? url : kept);

  // Nothing but the target's file may differ, and no entry came or went.
  const std::string targetName = fs::relative(target->path(root), root).string();
  ASSERT_EQ(after.size(), before.size()) << "entries came or went";
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    ASSERT_NE(it, after.end()) << name << " is gone";
    if (name != targetName || !applied) {
      EXPECT_TRUE(it->second == bytes) << name << " changed";
    }
  }
  if (!applied) return;

  Calendar old(target->bytes), now(after[targetName]);
  ASSERT_NE(now.root, nullptr);
  std::vector<std::string> oldProps, newProps;
  icalproperty* oldUrl = nullptr;
  icalproperty* newUrl = nullptr;
  describe(old.root, oldProps, &oldUrl);
  describe(now.root, newProps, &newUrl);
  EXPECT_EQ(newProps, oldProps) << "properties other than the link changed";
  ASSERT_NE(newUrl, nullptr);
  EXPECT_EQ(std::string(icalproperty_get_url(newUrl)), url);
  if (oldUrl != nullptr && target->link) {
    // The link's own parameters stay.
    icalproperty* expected = icalproperty_new_clone(oldUrl);
    icalproperty_set_url(expected, url.c_str());
    EXPECT_EQ(propertyText(newUrl), propertyText(expected));
    icalproperty_free(expected);
  }
}

TEST(LinkstampProperty, RandomStoresAndRequestsFollowTheRules) {
  // Anything libical does not take as it is shows as an error property,
  // not as an abort.
  icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
  for (unsigned seed = 1; seed <= kCases; ++seed) {
    checkCase(seed);
    if (::testing::Test::HasFailure()) break;  // the first failing seed is the one to read
  }
}

}  // namespace
}  // namespace linkstamp::testing
