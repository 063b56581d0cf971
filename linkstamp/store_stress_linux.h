#pragma once
// Rounds of the store under other writers, with the built program. Shared by
// the stress test and the longer benchmark (bench/linkstamp/stress.sh).
//
// stressRound: runs of linkstamp in parallel with different links on a
// reminder that has none, and then runs beside a task client that saves the
// user's edits (a new file renamed over the item) at random moments. Its
// verdict does not depend on timing: nothing may be lost there.
//
// writerRound: one run beside one other writer that acts at a random moment
// of the run: one that moves the item to another list, one that writes in
// place through a descriptor it holds for up to 3 ms, a quick patcher that
// opens, writes and closes, and a client that saves twice in quick
// succession. Some of these meet the windows that saving by rename leaves
// (the store's README lists them), so a round reports what happened rather
// than a verdict, and the benchmark counts.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "program_test_support_linux.h"

namespace linkstamp::testing {

struct StressRound {
  bool lost = false;    // a change was lost, or a reply did not match the disk
  std::string problem;  // the first thing that went wrong
  // The same, counted by writer: the parallel runs (replies that do not
  // match the disk, or more than one applied:true) and the client.
  int parallelFalseReplies = 0;
  int clientLostEdits = 0;
  int exitOneWhileChanged = 0;  // a run exited 1, yet the file carries its link
};

namespace stress {

inline std::string item(int edit) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//stress//EN\r\nBEGIN:VTODO\r\nUID:stress\r\n"
         "DESCRIPTION:stress-marker\r\nX-EDIT:" +
         std::to_string(edit) + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

inline std::string linkOf(int run) { return "https://e.com/stress/" + std::to_string(run); }

inline std::string request(int run) {
  return R"({"id":"stress","marker":"stress-marker","url":")" + linkOf(run) + R"("})";
}

// The runs' results, each on its own thread, all started together.
inline std::vector<ChildResult> runTogether(const std::string& program, const fs::path& data, int runs,
                                            const std::function<void()>& beside = {}) {
  std::vector<ChildResult> results(static_cast<size_t>(runs));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    threads.emplace_back([&, i] {
      results[static_cast<size_t>(i)] = runChild(program, request(i), {"XDG_DATA_HOME=" + data.string()});
    });
  }
  if (beside) beside();
  for (std::thread& thread : threads) thread.join();
  return results;
}

// The URL line's value in the file, or "" when it has none.
inline std::string storedLink(const std::string& bytes) {
  size_t at = bytes.find("\nURL:");
  if (at == std::string::npos) return "";
  size_t end = bytes.find("\r\n", at);
  return bytes.substr(at + 5, end - at - 5);
}

// bytes with the first from replaced by to; bytes as they are without one.
inline std::string patched(std::string bytes, const std::string& from, const std::string& to) {
  size_t at = bytes.find(from);
  if (at != std::string::npos) bytes.replace(at, from.size(), to);
  return bytes;
}

// What a task client does to save: a new file renamed over the item.
inline void saveByRename(const fs::path& path, const std::string& bytes) {
  fs::path temp = path.parent_path() / ".client.tmp";
  writeFile(temp, bytes);
  std::error_code ignored;
  fs::rename(temp, path, ignored);
}

inline std::optional<std::string> readThrough(int fd) {
  std::string bytes;
  char buffer[4096];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
    at += n;
  }
}

// Reads the item through a descriptor, holds it, and writes the edit back
// in place through the same descriptor, as an editor that saves in place does.
inline void writeInPlace(const fs::path& path, std::chrono::microseconds hold) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  std::optional<std::string> bytes = readThrough(fd);
  if (hold.count() > 0) std::this_thread::sleep_for(hold);
  if (bytes) {
    std::string edited = patched(*bytes, "X-EDIT:0\r\n", "X-EDIT:1\r\n");
    if (ftruncate(fd, 0) == 0) static_cast<void>(pwrite(fd, edited.data(), edited.size(), 0));
  }
  close(fd);
}

}  // namespace stress

inline StressRound stressRound(const std::string& program, const fs::path& base, unsigned seed, int runs = 6) {
  using namespace stress;
  StressRound round;
  auto fail = [&round](const std::string& why) {
    if (!round.lost) round.problem = why;
    round.lost = true;
  };
  const fs::path data = base / "data";
  const fs::path list = data / "reminders" / "list";
  const fs::path path = list / "item.ics";
  fs::remove_all(data);
  fs::create_directories(list);

  // Parallel runs, different links: at most one may say it applied its
  // link, that link is the one stored, and every reply names what is stored.
  writeFile(path, item(0));
  std::vector<ChildResult> results = runTogether(program, data, runs);
  const std::string stored = storedLink(readFile(path));
  int applied = 0;
  bool falseReply = false;
  for (int i = 0; i < runs; ++i) {
    const ChildResult& r = results[static_cast<size_t>(i)];
    if (!r.exited || (r.status == 1 && r.err != "reminders_url_save_failed")) {
      fail("run " + std::to_string(i) + ": " + r.err);
      continue;
    }
    if (r.status == 1) {
      if (linkOf(i) == stored) {
        ++round.exitOneWhileChanged;
        fail("a run exited 1 while its link is stored");
      }
      continue;
    }
    nlohmann::json reply = nlohmann::json::parse(r.out, nullptr, false);
    if (!reply.is_object() || reply.value("url", "?") != stored) {
      falseReply = true;
      fail("a reply names a link not stored: " + r.out);
    }
    if (reply.value("applied", false)) {
      ++applied;
      if (linkOf(i) != stored) {
        falseReply = true;
        fail("an applied link is not the one stored");
      }
    }
  }
  if (applied > 1) {
    falseReply = true;
    fail(std::to_string(applied) + " runs replied applied:true");
  }
  round.parallelFalseReplies = falseReply ? 1 : 0;
  if (readFile(path) != item(0).insert(item(0).find("END:VTODO"), "URL:" + stored + "\r\n") && !stored.empty()) {
    fail("the file holds more than the link's change");
  }

  // A client saving edits at random moments while runs stamp: no edit lost.
  writeFile(path, item(0));
  std::mt19937 random(seed);
  int lastEdit = 0;
  bool lostEdit = false;
  results = runTogether(program, data, runs / 2, [&] {
    for (int edit = 1; edit <= 12; ++edit) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
      std::string bytes = readFile(path);
      std::string from = "X-EDIT:" + std::to_string(edit - 1) + "\r\n";
      if (bytes.find(from) == std::string::npos) {
        lostEdit = true;
        fail("edit " + std::to_string(edit - 1) + " was lost");
        return;
      }
      saveByRename(path, patched(bytes, from, "X-EDIT:" + std::to_string(edit) + "\r\n"));
      lastEdit = edit;
    }
  });
  const std::string last = readFile(path);
  if (last.find("X-EDIT:" + std::to_string(lastEdit) + "\r\n") == std::string::npos) {
    lostEdit = true;
    fail("the last edit was lost");
  }
  round.clientLostEdits = lostEdit ? 1 : 0;
  for (int i = 0; i < runs / 2; ++i) {
    const ChildResult& r = results[static_cast<size_t>(i)];
    if (!r.exited || (r.status == 1 && r.err != "reminders_url_save_failed")) fail("a run beside the client: " + r.err);
    if (r.exited && r.status == 1 && storedLink(last) == linkOf(i)) {
      ++round.exitOneWhileChanged;
      fail("a run beside the client exited 1 while its link is stored");
    }
  }
  for (const auto& entry : fs::directory_iterator(list)) {
    if (entry.path().filename() != "item.ics") fail("left behind: " + entry.path().filename().string());
  }
  return round;
}

enum class Writer {
  kMover,           // moves the item to another list
  kHeldDescriptor,  // writes in place through a descriptor held for 0 to 3 ms
  kQuickPatcher,    // opens, writes in place and closes at once
  kDoubleSaver,     // saves by rename twice in quick succession
};

inline const char* writerName(Writer writer) {
  switch (writer) {
    case Writer::kMover:
      return "moves the item to another list";
    case Writer::kHeldDescriptor:
      return "writes in place, descriptor held 0-3 ms";
    case Writer::kQuickPatcher:
      return "writes in place, open-write-close";
    case Writer::kDoubleSaver:
      return "saves by rename twice in quick succession";
  }
  return "?";
}

struct WriterRound {
  bool lostEdit = false;             // the writer's change is not in the file at the end
  bool lostWhileApplied = false;     // ... while the run answered applied:true
  bool exitOneWhileChanged = false;  // the run exited 1, yet the item carries its link
  bool falseReply = false;           // the run answered applied:true, yet the item lacks its link
  bool leftBehind = false;           // a file of linkstamp's stayed in the list
  std::string problem;               // a run that ended in another way
};

// One run, and the writer acting at a random moment in [0, span) after the
// run was started.
inline WriterRound writerRound(const std::string& program, const fs::path& base, unsigned seed, Writer writer,
                               std::chrono::microseconds span) {
  using namespace stress;
  const fs::path data = base / "data";
  const fs::path list = data / "reminders" / "list";
  const fs::path other = data / "reminders" / "other";
  const fs::path path = list / "item.ics";
  fs::remove_all(data);
  fs::create_directories(list);
  fs::create_directories(other);
  writeFile(path, item(0));

  std::mt19937 random(seed);
  const std::chrono::microseconds delay(random() % static_cast<unsigned>(std::max<long>(1, span.count())));
  const std::chrono::microseconds hold(random() % 3001);
  ChildResult result;
  std::thread run([&] { result = runChild(program, request(0), {"XDG_DATA_HOME=" + data.string()}); });
  std::this_thread::sleep_for(delay);
  std::error_code ignored;
  switch (writer) {
    case Writer::kMover:
      fs::rename(path, other / "item.ics", ignored);
      break;
    case Writer::kHeldDescriptor:
      writeInPlace(path, hold);
      break;
    case Writer::kQuickPatcher:
      writeInPlace(path, std::chrono::microseconds(0));
      break;
    case Writer::kDoubleSaver:
      saveByRename(path, patched(readFile(path), "X-EDIT:0\r\n", "X-EDIT:1\r\n"));
      saveByRename(path, patched(readFile(path), "END:VTODO", "X-SECOND:1\r\nEND:VTODO"));
      break;
  }
  run.join();

  WriterRound round;
  const bool moved = writer == Writer::kMover;
  const fs::path at = moved ? other / "item.ics" : path;
  const std::string bytes = readFile(at);
  const bool carries = storedLink(bytes) == linkOf(0);
  if (moved) {
    // Lost: the item is not where it was moved to, or it came back.
    round.lostEdit = !fs::exists(at) || fs::exists(path);
  } else {
    round.lostEdit = bytes.find("X-EDIT:1\r\n") == std::string::npos ||
                     (writer == Writer::kDoubleSaver && bytes.find("X-SECOND:1\r\n") == std::string::npos);
  }
  bool applied = false;
  if (!result.exited ||
      (result.status == 1 && result.err != "reminders_url_save_failed" && result.err != "reminders_receipt_missing")) {
    round.problem = "the run ended with " + std::to_string(result.status) + " " + result.err;
  } else if (result.status == 0) {
    nlohmann::json reply = nlohmann::json::parse(result.out, nullptr, false);
    applied = reply.is_object() && reply.value("applied", false);
  }
  round.lostWhileApplied = round.lostEdit && applied;
  round.exitOneWhileChanged = result.exited && result.status == 1 && carries;
  // A client that saves by rename may have read the item before the run's
  // save and renamed its file in after the run ended: a later change, not a
  // false reply. The other writers keep what they read, link included.
  round.falseReply = applied && !carries && writer != Writer::kDoubleSaver;
  for (const fs::path& dir : {list, other}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      if (name != "item.ics" && name != ".client.tmp") round.leftBehind = true;
    }
  }
  return round;
}

}  // namespace linkstamp::testing
