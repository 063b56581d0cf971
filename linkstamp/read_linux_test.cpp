// The built program's --read over a real store in a temporary directory:
// what each line answers, that the store is left byte for byte and time for
// time as it was, that no lock is taken, and that an item another program
// replaces meanwhile is read whole, as it was or as it became.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "linux_platform_test_support_linux.h"
#include "process_posix.h"
#include "program_test_support_linux.h"
#include "read.h"
#include "stalled_reader_test_support_linux.h"

namespace linkstamp::testing {
namespace {

using nlohmann::json;

// An open file, closed (and so its lock let go) at the end of the test.
class HeldFd {
 public:
  explicit HeldFd(int fd) : fd_(fd) {}
  HeldFd(HeldFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HeldFd(const HeldFd&) = delete;
  HeldFd& operator=(const HeldFd&) = delete;
  HeldFd& operator=(HeldFd&&) = delete;
  ~HeldFd() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_;
};

std::string item(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\nBEGIN:VTODO\r\n" + body +
         "END:VTODO\r\nEND:VCALENDAR\r\n";
}

void fillStore(const fs::path& root) {
  writeFile(root / "Home" / "displayname", "Errands\n");
  writeFile(root / "Home" / "a.ics",
            item("UID:uid-a\r\nSUMMARY:Call the bank\r\nSTATUS:COMPLETED\r\nCOMPLETED:20270104T132656Z\r\n"
                 "DUE;TZID=Europe/Paris:20270105T093000\r\nLAST-MODIFIED:20000229T235959Z\r\n"
                 "URL:https://e.com/a\r\n"));
  writeFile(root / "Home" / "b.ics", item("UID:uid-b\r\nSUMMARY:Water\\, the plants\r\nDUE;VALUE=DATE:20270201\r\n"
                                          "URL:https://user.example/mine\r\n"));
  writeFile(root / "Work" / "c.ics", item("UID:uid-c\r\nDESCRIPTION:first\\nmark-c\r\nDUE:20270309T180000\r\n"));
}

// Every entry's stat times that a write would move, by relative path.
std::map<std::string, std::pair<long, long>> times(const fs::path& root) {
  std::map<std::string, std::pair<long, long>> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    if (lstat(entry.path().c_str(), &st) != 0) throw std::runtime_error("lstat");
    out[fs::relative(entry.path(), root).string()] = {st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec,
                                                      st.st_ctim.tv_sec * 1000000000L + st.st_ctim.tv_nsec};
  }
  return out;
}

std::vector<json> replyLines(const std::string& out) {
  std::vector<json> lines;
  std::string_view bytes = out;
  EXPECT_TRUE(bytes.empty() || bytes.back() == '\n');
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    lines.push_back(json::parse(bytes.substr(0, end)));
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

class ReadProgram : public ::testing::Test {
 protected:
  ChildResult read(const std::string& input) {
    return runChild(LINKSTAMP_PROGRAM, input, {"XDG_DATA_HOME=" + dir.path().string()}, {"--read"});
  }
  fs::path root() const { return dir.path() / "reminders"; }
  TempDir dir;
};

const char* const kRequests = R"({"id":"x-apple-reminder://a","marker":"","url":"https://e.com/a"})"
                              "\n"
                              R"({"id":"b","marker":"","url":"https://e.com/b"})"
                              "\n"
                              R"({"id":"gone","marker":"mark-c","url":"https://e.com/c"})"
                              "\n"
                              R"({"id":"nothing","marker":"nothing","url":"https://e.com/x"})"
                              "\n"
                              R"({"id":"a","marker":"","url":"ftp://e.com/a"})"
                              "\n"
                              "not json\n";

const std::vector<json> kReplies = {
    json::parse(R"({"id":"x-apple-reminder://a","nativeId":"a","linked":true,"url":"https://e.com/a",
                    "title":"Call the bank","completed":true,"completedAt":"2027-01-04T13:26:56Z",
                    "due":{"year":2027,"month":1,"day":5,"hour":9,"minute":30,"second":0,"timeZone":"Europe/Paris"},
                    "list":{"id":"Home","title":"Errands"},"modifiedAt":"2000-02-29T23:59:59Z"})"),
    json::parse(R"({"id":"b","nativeId":"b","linked":false,"url":"https://user.example/mine",
                    "title":"Water, the plants","completed":false,"completedAt":null,
                    "due":{"year":2027,"month":2,"day":1},"list":{"id":"Home","title":"Errands"},"modifiedAt":null})"),
    json::parse(R"({"id":"gone","nativeId":"c","linked":false,"url":"","title":"","completed":false,
                    "completedAt":null,"due":{"year":2027,"month":3,"day":9,"hour":18,"minute":0,"second":0},
                    "list":{"id":"Work","title":"Work"},"modifiedAt":null})"),
    json::parse(R"({"id":"nothing","error":"reminders_receipt_missing"})"),
    json::parse(R"({"id":"a","error":"invalid_linkstamp"})"),
    json::parse(R"({"id":null,"error":"invalid_linkstamp_input"})"),
};

TEST_F(ReadProgram, AnswersEachLineAndLeavesTheStoreExactlyAsItWas) {
  fillStore(root());
  const Tree before = snapshot(root());
  const auto timesBefore = times(root());
  const ChildResult result = read(kRequests);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(replyLines(result.out), kReplies);
  // Same names (hidden ones too: nothing left behind), same bytes, and no
  // entry written, renamed or changed in its mode.
  EXPECT_EQ(snapshot(root()), before);
  EXPECT_EQ(times(root()), timesBefore);
}

// Every list's save lock is held by this process throughout: a run that
// took it, shared or exclusive, would wait for it and give up, and its
// lines would say so.
TEST_F(ReadProgram, TakesNoLock) {
  fillStore(root());
  std::vector<HeldFd> held;
  for (const char* list : {"Home", "Work"}) {
    const int fd = open((root() / list).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    held.emplace_back(fd);
  }
  const ChildResult result = read(kRequests);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(replyLines(result.out), kReplies);
}

TEST_F(ReadProgram, WithoutAccessEveryCheckedLineIsDenied) {
  // A root that is no directory refuses access (the store's README).
  writeFile(root(), "not a directory");
  const ChildResult result = read(kRequests);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  const std::vector<json> expected = {
      json::parse(R"({"id":"x-apple-reminder://a","error":"reminders_access_denied"})"),
      json::parse(R"({"id":"b","error":"reminders_access_denied"})"),
      json::parse(R"({"id":"gone","error":"reminders_access_denied"})"),
      json::parse(R"({"id":"nothing","error":"reminders_access_denied"})"),
      json::parse(R"({"id":"a","error":"invalid_linkstamp"})"),
      json::parse(R"({"id":null,"error":"invalid_linkstamp_input"})"),
  };
  EXPECT_EQ(replyLines(result.out), expected);
  EXPECT_EQ(readFile(root()), "not a directory");
}

// Another program keeps replacing every item by rename, between two
// versions whose title and link differ together. Each line must tell one
// version whole: never the title of one beside the link of the other.
TEST_F(ReadProgram, AnItemReplacedByRenameIsReadOldOrNewNeverAMix) {
  constexpr int kItems = 60;
  auto version = [](int n, char which) {
    const std::string tag(1, which);
    return item("UID:u" + std::to_string(n) + "\r\nSUMMARY:version " + tag + "\r\nURL:https://e.com/" + tag +
                "\r\nDESCRIPTION:" + std::string(4000, which) + "\r\n");
  };
  std::string requests;
  for (int n = 0; n < kItems; ++n) {
    writeFile(root() / "L" / ("r" + std::to_string(n) + ".ics"), version(n, 'A'));
    requests += R"({"id":"r)" + std::to_string(n) +
                R"(","marker":"","url":"https://e.com/A"})"
                "\n";
  }
  std::atomic<bool> stop{false};
  std::atomic<int> replaced{0};
  std::thread writer([&] {
    const fs::path list = root() / "L";
    for (int round = 0; !stop; ++round) {
      for (int n = 0; n < kItems && !stop; ++n) {
        const fs::path temporary = list / ".writer.tmp";
        writeFile(temporary, version(n, round % 2 == 0 ? 'B' : 'A'));
        fs::rename(temporary, list / ("r" + std::to_string(n) + ".ics"));
        ++replaced;
      }
    }
  });
  for (int run = 0; run < 20; ++run) {
    const ChildResult result = read(requests);
    ASSERT_TRUE(result.exited);
    ASSERT_EQ(result.status, 0);
    const std::vector<json> lines = replyLines(result.out);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kItems));
    for (const json& line : lines) {
      ASSERT_FALSE(line.contains("error")) << line.dump();
      const std::string title = line["title"];
      ASSERT_TRUE(title == "version A" || title == "version B") << title;
      const bool a = title == "version A";
      EXPECT_EQ(line["url"], a ? "https://e.com/A" : "https://e.com/B");
      EXPECT_EQ(line["linked"], a);
    }
  }
  stop = true;
  writer.join();
  EXPECT_GT(replaced.load(), 0);
}

// A host that stops reading but keeps its end open: the line it does not
// take within the writer's bound (short here) ends the run, exit 0. The
// run is in a child process of this test, over the Linux platform.
TEST_F(ReadProgram, ALineNotTakenEndsTheRun) {
  constexpr int kRequests = 100;
  const std::string path(1500, 'p');  // some 40 lines fill a pipe's 64 KiB
  std::string input;
  for (int i = 0; i < kRequests; ++i) {
    const std::string id = "r" + std::to_string(1000 + i);
    std::string body = "UID:u" + id;
    body += "\r\nURL:https://e.com/";
    body += path;
    body += "\r\n";
    writeFile(root() / "L" / (id + ".ics"), item(body));
    input += R"({"id":")" + id +
             R"(","marker":"","url":"https://e.com/x"})"
             "\n";
  }
  const Tree before = snapshot(root());

  // Nothing is read until the run has ended.
  StalledRun run;
  ASSERT_NO_FATAL_FAILURE(runWithStalledReader(runRead, input, root(), run));
  const std::string& lines = run.lines;
  ASSERT_EQ(run.status, 0) << "the run hung on a reader that stopped reading";
  const auto taken = std::count(lines.begin(), lines.end(), '\n');
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, kRequests);
  EXPECT_EQ(snapshot(root()), before);
}

}  // namespace
}  // namespace linkstamp::testing
