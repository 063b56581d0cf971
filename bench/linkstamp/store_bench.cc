// The Linux store's costs in-process, each beside a baseline on the same
// files: a fetch of every reminder, and a search's fetch told what it looks
// for, against reading the files and nothing more; and a lookup by
// identifier in a store of 10 against one of 10,000; and a save of one item.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>

#include "reminders_store_linux.h"

namespace {

namespace fs = std::filesystem;

std::string itemName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "r%05d", i);
  return name;
}

// The same items as make_store.sh writes.
void writeStore(const fs::path& root, int count) {
  fs::create_directories(root / "bench");
  for (int i = 0; i < count; ++i) {
    std::string id = itemName(i).substr(1);
    std::ofstream(root / "bench" / (itemName(i) + ".ics"), std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//linkstamp bench//EN\r\n"
        << "BEGIN:VTODO\r\nUID:uid-" << id << "\r\nDTSTAMP:20240101T000000Z\r\n"
        << "SUMMARY:Reminder " << id << "\r\nDESCRIPTION:Sticky note " << id
        << "\\nlinkstamp-bench-marker-" << id << "\r\n"
        << "END:VTODO\r\nEND:VCALENDAR\r\n";
  }
}

// One store per size for the whole run, removed at exit.
class Stores {
 public:
  ~Stores() {
    if (!base_.empty()) fs::remove_all(base_);
  }
  fs::path root(int count) {
    if (base_.empty()) {
      std::string pattern = (fs::temp_directory_path() / "store-bench-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) std::abort();
      base_ = pattern;
    }
    fs::path root = base_ / std::to_string(count);
    if (!fs::exists(root)) writeStore(root, count);
    return root;
  }

 private:
  fs::path base_;
};

Stores stores;

void BM_FetchAll(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  fs::path root = stores.root(count);
  auto store = linkstamp::makeLinuxRemindersStore(root);
  for (auto _ : state) {
    std::promise<size_t> fetched;
    store->fetchRemindersMatchingPredicate(
        store->predicateForRemindersInCalendars(nullptr),
        [&](const std::optional<linkstamp::ReminderList>& reminders) {
          fetched.set_value(reminders ? reminders->size() : 0);
        });
    if (fetched.get_future().get() != static_cast<size_t>(count))
      state.SkipWithError("short fetch");
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FetchAll)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A search's fetch told what it looks for: the last reminder's marker.
void BM_SearchForLastMarker(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto store = linkstamp::makeLinuxRemindersStore(stores.root(count));
  char marker[40];
  std::snprintf(marker, sizeof marker, "linkstamp-bench-marker-%05d", count - 1);
  for (auto _ : state) {
    std::promise<size_t> fetched;
    store->fetchRemindersForSearch(store->predicateForRemindersInCalendars(nullptr),
                                   {"missing", marker},
                                   [&](const std::optional<linkstamp::ReminderList>& reminders) {
                                     fetched.set_value(reminders ? reminders->size() : 0);
                                   });
    if (fetched.get_future().get() != 1) state.SkipWithError("expected exactly the last reminder");
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SearchForLastMarker)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

// What any reader of these files must do at least, one file after another.
void BM_ReadFilesOnly(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  fs::path list = stores.root(count) / "bench";
  char buffer[4096];
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& entry : fs::directory_iterator(list)) {
      int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) total += static_cast<size_t>(n);
      close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadFilesOnly)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LookupLast(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto store = linkstamp::makeLinuxRemindersStore(stores.root(count));
  const std::string last = itemName(count - 1);
  for (auto _ : state) {
    auto item = store->calendarItemWithIdentifier(last);
    if (!item) state.SkipWithError("not found");
    benchmark::DoNotOptimize(item);
  }
}
BENCHMARK(BM_LookupLast)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

class TextLink final : public linkstamp::Link {
 public:
  explicit TextLink(std::string text) : text_(std::move(text)) {}
  std::optional<std::string> scheme() const override { return "https"; }
  std::string absoluteString() const override { return text_; }

 private:
  std::string text_;
};

// One save of one item, in a list of 10 and of 10,000: each iteration
// really writes, flipping the link between two values.
void BM_SaveOneItem(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto store = linkstamp::makeLinuxRemindersStore(stores.root(count));
  auto item = store->calendarItemWithIdentifier(itemName(count / 2));
  linkstamp::Reminder* reminder = item ? item->asReminder() : nullptr;
  if (reminder == nullptr) {
    state.SkipWithError("not found");
    return;
  }
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    reminder->setURL(TextLink(flip ? "https://e.com/a" : "https://e.com/b"));
    if (!store->saveReminder(*reminder, true)) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveOneItem)->Arg(10)->Arg(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
