// The built program over random stores and random requests, as stamps and
// through --unlink. Each case is
// made from its own fixed seed; the expected outcome is worked out here from
// the rules alone (how a reminder is found, when a link may be replaced),
// then the run is checked against it: the reply, that only the reminder it
// names may have changed, and that the changed file holds exactly the bytes
// it held but for its link. Files are written here from their parts, in
// either line ending, folded and escaped as the format allows, so that the
// expected bytes after a save come from the same parts and never from a
// reader of the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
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
    {"https://e.com/n/1", 1},
    {"https://E.com/n/1", 2},
    {"https://e.com/n/1/", 3},
    {"HTTPS://e.com/n/1", 4},
    {"http://e.com/n/1", 5},
    {"https://e.com/n/2", 6},
    {"https://e.com/caf\xC3\xA9", 7},
    {"https://e.com/cafe\xCC\x81", 7},
    // Long enough that the saved URL line has to be folded.
    {"https://e.com/a-long-link/0123456789/0123456789/0123456789/0123456789/0123456789", 8},
};
constexpr std::size_t kRequestableLinks = 6;
constexpr int kLongLink = 8;
constexpr int kNfcLinkKey = 7;  // the last two, one composed, one decomposed

// Lines of notes, and markers.
const std::vector<Keyed> kLines = {
    {"m-1", 1},       {"m-2", 2}, {"caf\xC3\xA9", 3}, {"cafe\xCC\x81", 3}, {" m-1", 4}, {"m-1 and more", 5},
    {"groceries", 6}, {"", 0},    {"a,b;c\\d", 7},    {"m-1 ", 8},
};
const Keyed kAbsentMarker{"not-in-any-note", 99};

const std::vector<std::string> kListNames = {"Inbox", "Work", "Zed", "a-list"};
const std::vector<std::string> kFileIds = {"a1", "b2", "c3", "Zz", "groceries", "uid-1"};
const std::vector<std::string> kUids = {"uid-1", "uid-2", "a1", "u-9", ""};

struct Item {
  std::string list;
  std::string id;  // the file name without ".ics"
  bool reminder = true;
  std::optional<std::string> uid;
  std::vector<int> noteLines;  // indices into kLines; empty: no DESCRIPTION
  std::optional<int> link;     // index into kLinks
  bool emptyUrlLine = false;   // "URL:" with no value
  bool secondLink = false;     // another URL property right after the first
  std::string bytes;
  // bytes is beforeLink + the first URL property + afterLink; a save must
  // leave beforeLink + linkHead + ":" + the link (folded) + eol + afterLink.
  std::string beforeLink;
  std::string afterLink;
  std::string linkHead;
  std::string eol;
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
  int url;                         // index into kLinks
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

// A TEXT value as the format escapes it.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == ';' || c == ',') out += '\\';
    out += c;
  }
  return out;
}

// A name as written: now and then in lower case, which means the same.
std::string spelled(const std::string& name, Random& random) {
  if (!random.chance(15)) return name;
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Folds at 75 octets, never inside a UTF-8 sequence, as a save must.
std::string folded(const std::string& line, const std::string& eol) {
  std::string out;
  std::size_t used = 0;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t width = 1;
    while (i + width < line.size() && (static_cast<unsigned char>(line[i + width]) & 0xC0) == 0x80) ++width;
    if (used + width > 75) {
      out += eol + " ";
      used = 1;
    }
    out += line.substr(i, width);
    used += width;
    i += width;
  }
  return out + eol;
}

void buildItem(Item& item, Random& random) {
  const std::string eol = random.chance(25) ? "\n" : "\r\n";
  item.eol = eol;
  // Each property with its line end; the link's marked by its index.
  std::vector<std::string> props;
  std::string linkLine, secondLink;
  if (item.uid) props.push_back(spelled("UID", random) + ":" + *item.uid + eol);
  std::string summary = "SUMMARY:item " + item.id;
  // Long enough, now and then, that it comes folded.
  if (random.chance(30)) summary += " with a title that runs well past seventy-five octets," + eol + " folded";
  props.push_back(summary + eol);
  if (!item.noteLines.empty()) {
    std::string notes;
    for (std::size_t i = 0; i < item.noteLines.size(); ++i) {
      if (i > 0) notes += random.chance(70) ? "\\n" : "\xE2\x80\xA8";  // LF or LINE SEPARATOR
      notes += escaped(kLines[static_cast<std::size_t>(item.noteLines[i])].text);
    }
    std::string value = notes;
    // Folded anywhere, even inside a character or an escape.
    if (random.chance(30) && !value.empty()) {
      // Places in the value as written, taken from the back so that no fold
      // lands inside another.
      std::vector<int> places;
      for (int folds = 1 + random.below(2); folds > 0; --folds) {
        places.push_back(random.below(static_cast<int>(value.size()) + 1));
      }
      std::sort(places.rbegin(), places.rend());
      for (int at : places) value.insert(static_cast<std::size_t>(at), eol + (random.chance(50) ? " " : "\t"));
    }
    props.push_back(spelled("DESCRIPTION", random) + ":" + value + eol);
  }
  bool timezone = false;
  if (random.chance(40)) props.push_back("X-TIDE-FLAG;X-KIND=\"sticky:note\":kept value" + eol);
  if (random.chance(30)) props.push_back("PRIORITY:5" + eol);
  if (random.chance(30)) props.push_back("CATEGORIES:home,errands" + eol);
  if (random.chance(30)) {
    props.push_back(std::string(item.reminder ? "DUE" : "DTSTART") + ";TZID=Europe/Test:20240301T090000" + eol);
    timezone = true;
  }
  const std::string kLinkMark = "\x01link";
  item.linkHead = "URL";
  if (item.emptyUrlLine) {
    linkLine = "URL:" + eol;
    props.push_back(kLinkMark);
  } else if (item.link) {
    item.linkHead = random.chance(25) ? "URL;VALUE=URI" : spelled("URL", random);
    linkLine = item.linkHead + ":" + kLinks[static_cast<std::size_t>(*item.link)].text + eol;
    // A second link after the first: the first is the one that counts.
    if (random.chance(10)) {
      secondLink = "URL:https://second.example/" + eol;
      item.secondLink = true;
    }
    props.push_back(kLinkMark);
  }
  std::shuffle(props.begin(), props.end(), random.engine());
  std::string kind = item.reminder ? "VTODO" : "VEVENT";
  std::string text = "BEGIN:VCALENDAR" + eol + "VERSION:2.0" + eol + "PRODID:-//tests//EN" + eol;
  if (timezone) {
    text += "BEGIN:VTIMEZONE" + eol + "TZID:Europe/Test" + eol + "BEGIN:STANDARD" + eol + "DTSTART:19700101T000000" +
            eol + "TZOFFSETFROM:+0100" + eol + "TZOFFSETTO:+0100" + eol + "END:STANDARD" + eol + "END:VTIMEZONE" + eol;
  }
  text += "BEGIN:" + kind + eol;
  bool linkSeen = false;
  for (const std::string& p : props) {
    if (p == kLinkMark) {
      item.beforeLink = text;
      text.clear();
      linkSeen = true;
      text += secondLink;
    } else {
      text += p;
    }
  }
  if (random.chance(25)) {
    text += "BEGIN:VALARM" + eol + "ACTION:DISPLAY" + eol + "DESCRIPTION:ring" + eol + "TRIGGER:-PT15M" + eol +
            "END:VALARM" + eol;
  }
  if (!linkSeen) {
    // A save adds the link just before the reminder's END.
    item.beforeLink = text;
    text.clear();
  }
  item.afterLink = text + "END:" + kind + eol + "END:VCALENDAR" + eol;
  item.bytes = item.beforeLink + linkLine + item.afterLink;
}

std::string bytesAfterSave(const Item& item, const std::string& url) {
  return item.beforeLink + folded(item.linkHead + ":" + url, item.eol) + item.afterLink;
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
        for (int i = 0; i < lines; ++i) item.noteLines.push_back(random.below(static_cast<int>(kLines.size())));
      }
      int url = random.below(100);
      if (url < 10) {
        item.emptyUrlLine = true;
      } else if (url < 65) {
        item.link = random.below(static_cast<int>(kLinks.size()));
      }
      buildItem(item, random);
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
      if (base.empty()) return std::string(kPrefix) + std::string(kPrefix);
      return std::string(kPrefix) + base.substr(0, 1) + std::string(kPrefix) + base.substr(1);
    default:  // in capitals: not the prefix
      return "X-APPLE-REMINDER://" + base;
  }
}

Request randomRequest(const Store& store, Random& random) {
  Request request;
  // The empty identifier, bare or as the prefix alone, names nothing.
  std::vector<std::string> bases = {"nope", ""};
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
  request.url = random.chance(10) ? kLongLink : random.below(static_cast<int>(kRequestableLinks));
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
  nlohmann::json j = {{"id", r.id}, {"marker", r.marker.text}, {"url", kLinks[static_cast<std::size_t>(r.url)].text}};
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
    bool byIdentifier = !rawId.empty() && (item.id == rawId || item.uid == rawId);
    if (byIdentifier || notesHoldMarker(item, request.marker)) return &item;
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

  ChildResult run =
      runChild(LINKSTAMP_PROGRAM, requestJson(request), {"XDG_DATA_HOME=" + (dir.path() / "data").string()});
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

  // A reminder already carrying exactly the link is a save with nothing to
  // do: its file stays as it is.
  const bool writes = applied && kept != url;

  // Nothing but the target's file may differ, and no entry came or went.
  const std::string targetName = fs::relative(target->path(root), root).string();
  ASSERT_EQ(after.size(), before.size()) << "entries came or went";
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    ASSERT_NE(it, after.end()) << name << " is gone";
    if (name != targetName || !writes) {
      EXPECT_TRUE(it->second == bytes) << name << " changed";
    }
  }
  if (writes) {
    EXPECT_EQ(after[targetName], bytesAfterSave(*target, url)) << "bytes other than the link changed";
  }
}

// The same stores and requests through --unlink: the link is taken off
// only where the stamp would have replaced it (no link: nothing to take),
// and the file then holds its bytes without the link's property.
bool expectedCleared(const Item& item, const Request& request) { return item.link && expectedApplied(item, request); }

// How many cases took a link off, and how many such clearings were refused.
struct UnlinkTally {
  int cleared = 0;
  int refused = 0;
};

void checkUnlinkCase(unsigned seed, UnlinkTally& tally) {
  Random random(seed);
  Store store = randomStore(random);
  Request request = randomRequest(store, random);
  SCOPED_TRACE(describeCase(seed, store, request));

  TempDir dir;
  const fs::path root = dir.path() / "data" / "reminders";
  for (const std::string& list : store.lists) fs::create_directories(root / list);
  for (const Item& item : store.items) writeFile(item.path(root), item.bytes);
  const Tree before = snapshot(root);

  ChildResult run = runChild(LINKSTAMP_PROGRAM, requestJson(request) + "\n",
                             {"XDG_DATA_HOME=" + (dir.path() / "data").string()}, {"--unlink"});
  Tree after = snapshot(root);
  ASSERT_TRUE(run.exited && run.status == 0) << "status " << run.status << ", stderr " << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), '\n');
  nlohmann::json line = nlohmann::json::parse(run.out, nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(line.is_object()) << run.out;
  EXPECT_EQ(line.value("id", "?"), request.id);

  const Item* target = expectedReminder(store, request);
  // A second link after the first would count once the first is gone, so
  // that clearing is refused.
  const bool cleared = target != nullptr && expectedCleared(*target, request);
  const bool refused = cleared && target->secondLink;
  tally.cleared += cleared && !refused ? 1 : 0;
  tally.refused += refused ? 1 : 0;
  if (target == nullptr || refused) {
    EXPECT_EQ(line.value("error", "?"), target ? "reminders_url_save_failed" : "reminders_receipt_missing");
    EXPECT_EQ(line.size(), 2u) << run.out;
    EXPECT_TRUE(after == before) << "a refused or unfound clearing changed the store";
    return;
  }
  const std::string kept = target->link ? kLinks[static_cast<std::size_t>(*target->link)].text : "";
  EXPECT_EQ(line.size(), 4u) << run.out;
  EXPECT_EQ(line.value("nativeId", "?"), target->id);
  EXPECT_EQ(line.value("cleared", !cleared), cleared);
  EXPECT_EQ(line.value("url", "?"), cleared ? "" : kept);

  const std::string targetName = fs::relative(target->path(root), root).string();
  ASSERT_EQ(after.size(), before.size()) << "entries came or went";
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    ASSERT_NE(it, after.end()) << name << " is gone";
    if (name != targetName || !cleared) {
      EXPECT_TRUE(it->second == bytes) << name << " changed";
    }
  }
  if (cleared) {
    EXPECT_EQ(after[targetName], target->beforeLink + target->afterLink) << "bytes other than the link changed";
  }
}

TEST(LinkstampProperty, RandomStoresAndUnlinkRequestsFollowTheRules) {
  UnlinkTally tally;
  for (unsigned seed = 1; seed <= kCases; ++seed) {
    checkUnlinkCase(seed, tally);
    if (::testing::Test::HasFailure()) return;  // the first failing seed is the one to read
  }
  // The seeds are fixed: these say the cases reach both outcomes.
  std::printf("unlink cases: %d cleared, %d refused\n", tally.cleared, tally.refused);
  EXPECT_GE(tally.cleared, 20);
  EXPECT_GE(tally.refused, 1);
}

TEST(LinkstampProperty, RandomStoresAndRequestsFollowTheRules) {
  for (unsigned seed = 1; seed <= kCases; ++seed) {
    checkCase(seed);
    if (::testing::Test::HasFailure()) break;  // the first failing seed is the one to read
  }
}

}  // namespace
}  // namespace linkstamp::testing
