#pragma once
// One round of the store under other writers, with the built program: runs
// of linkstamp in parallel with different links on a reminder that has
// none, and then runs beside a task client that saves the user's edits (a
// new file renamed over the item) at random moments. Shared by the stress
// test and the longer benchmark; the verdict does not depend on timing.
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
  for (int i = 0; i < runs; ++i) {
    const ChildResult& r = results[static_cast<size_t>(i)];
    if (!r.exited || (r.status == 1 && r.err != "reminders_url_save_failed")) {
      fail("run " + std::to_string(i) + ": " + r.err);
      continue;
    }
    if (r.status == 1) continue;
    nlohmann::json reply = nlohmann::json::parse(r.out, nullptr, false);
    if (!reply.is_object() || reply.value("url", "?") != stored) fail("a reply names a link not stored: " + r.out);
    if (reply.value("applied", false)) {
      ++applied;
      if (linkOf(i) != stored) fail("an applied link is not the one stored");
    }
  }
  if (applied > 1) fail(std::to_string(applied) + " runs replied applied:true");
  if (readFile(path) != item(0).insert(item(0).find("END:VTODO"), "URL:" + stored + "\r\n") && !stored.empty()) {
    fail("the file holds more than the link's change");
  }

  // A client saving edits at random moments while runs stamp: no edit lost.
  writeFile(path, item(0));
  std::mt19937 random(seed);
  int lastEdit = 0;
  results = runTogether(program, data, runs / 2, [&] {
    for (int edit = 1; edit <= 12; ++edit) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
      std::string bytes = readFile(path);
      std::string from = "X-EDIT:" + std::to_string(edit - 1) + "\r\n";
      size_t at = bytes.find(from);
      if (at == std::string::npos) {
        fail("edit " + std::to_string(edit - 1) + " was lost");
        return;
      }
      bytes.replace(at, from.size(), "X-EDIT:" + std::to_string(edit) + "\r\n");
      fs::path temp = list / ".client.tmp";
      writeFile(temp, bytes);
      fs::rename(temp, path);
      lastEdit = edit;
    }
  });
  if (readFile(path).find("X-EDIT:" + std::to_string(lastEdit) + "\r\n") == std::string::npos) {
    fail("the last edit was lost");
  }
  for (const ChildResult& r : results) {
    if (!r.exited || (r.status == 1 && r.err != "reminders_url_save_failed")) fail("a run beside the client: " + r.err);
  }
  for (const auto& entry : fs::directory_iterator(list)) {
    if (entry.path().filename() != "item.ics") fail("left behind: " + entry.path().filename().string());
  }
  return round;
}

}  // namespace linkstamp::testing
