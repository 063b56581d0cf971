// The modes of the built program over a real store in a temporary
// directory: a batch against the same requests run one by one, the access
// status, and the command lines that choose a mode or do not.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "program_test_support_linux.h"

namespace linkstamp::testing {
namespace {

std::string item(const std::string& uid, const std::string& more = "") {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\nBEGIN:VTODO\r\nUID:" + uid + "\r\nSUMMARY:s\r\n" +
         more + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

// Two lists; "same" is a file name in both, "far" holds a marker that "near"
// also holds in the list before it.
void fillStore(const fs::path& data) {
  const fs::path root = data / "reminders";
  writeFile(root / "Home" / "a.ics", item("uid-a", "DESCRIPTION:groceries\\nnote-a\r\n"));
  writeFile(root / "Home" / "mine.ics", item("uid-m", "DESCRIPTION:note-m\r\nURL:https://user.example/mine\r\n"));
  writeFile(root / "Home" / "near.ics", item("uid-n", "DESCRIPTION:shared\r\n"));
  writeFile(root / "Home" / "same.ics", item("uid-s1", "DESCRIPTION:first same\r\n"));
  writeFile(root / "Work" / "far.ics", item("uid-f", "DESCRIPTION:shared\\ncaf\xC3\xA9\r\n"));
  writeFile(root / "Work" / "old.ics", item("uid-o", "DESCRIPTION:x\r\nURL:https://e.com/old\r\n"));
  writeFile(root / "Work" / "same.ics", item("uid-s2", "DESCRIPTION:second same\r\n"));
}

const std::vector<std::string> kRequests = {
    R"({"id":"x-apple-reminder://a","marker":"note-a","url":"https://e.com/a"})",
    R"({"id":"missing","marker":"shared","url":"https://e.com/shared"})",
    R"({"id":"missing","listId":"Work","marker":"shared","url":"https://e.com/far"})",
    R"({"id":"missing","marker":"cafe\u0301","url":"https://e.com/cafe"})",
    R"({"id":"uid-o","marker":"","url":"https://e.com/o","previousUrl":"https://e.com/older"})",
    R"({"id":"mine","marker":"","url":"https://e.com/m"})",
    R"({"id":"nothing","marker":"nothing","url":"https://e.com/x"})",
    R"({"id":"a","marker":"note-a","url":"ftp://e.com/a"})",
    R"({"id":"a","marker":"note-a"})",
    "",
    // The same reminder again: it sees the first request's link.
    R"({"id":"a","marker":"","url":"https://e.com/a2","previousUrl":"https://e.com/a"})",
    // Two reminders with one file name, in different lists.
    R"({"id":"same","marker":"","url":"https://e.com/s1"})",
    R"({"id":"missing","listId":"Work","marker":"second same","url":"https://e.com/s2"})",
    R"({"id":"x","nativeId":"same","marker":"","url":"https://e.com/s1b","previousUrl":"https://e.com/s1"})",
};

class ModesOnTheLinuxStore : public ::testing::Test {
 protected:
  ChildResult run(const std::string& input, std::vector<std::string> arguments, const std::string& data) {
    return runChild(LINKSTAMP_PROGRAM, input, {"XDG_DATA_HOME=" + data}, std::move(arguments));
  }
  fs::path data(const std::string& name) const { return dir.path() / name; }
  TempDir dir;
};

std::vector<std::string> linesOf(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  EXPECT_EQ(start, out.size()) << "every line ends with a line feed";
  return lines;
}

TEST_F(ModesOnTheLinuxStore, ABatchAgreesLineForLineWithRunsOfTheirOwn) {
  fillStore(data("alone"));
  fillStore(data("batch"));
  std::vector<std::string> alone;
  for (const std::string& request : kRequests) {
    ChildResult one = run(request, {}, data("alone").string());
    ASSERT_TRUE(one.exited);
    alone.push_back(one.status == 0 ? one.out : R"({"error":")" + one.err + "\"}");
  }
  std::string input;
  for (const std::string& request : kRequests) input += request + "\n";
  ChildResult batch = run(input, {"--batch"}, data("batch").string());
  ASSERT_TRUE(batch.exited);
  EXPECT_EQ(batch.status, 0);
  EXPECT_EQ(batch.err, "");
  EXPECT_EQ(linesOf(batch.out), alone);
  EXPECT_EQ(snapshot(data("batch")), snapshot(data("alone")));

  // What each line says, from the store's content above.
  const struct {
    std::size_t line;
    const char* member;
    const char* value;
  } says[] = {
      {1, "nativeId", "near"},
      {2, "nativeId", "far"},
      {3, "nativeId", "far"},
      {4, "url", "https://e.com/old"},
      {5, "url", "https://user.example/mine"},
      {6, "error", "reminders_receipt_missing"},
      {7, "error", "invalid_linkstamp"},
      {8, "error", "invalid_linkstamp_input"},
      {9, "error", "invalid_linkstamp_input"},
      {10, "url", "https://e.com/a2"},
      {12, "nativeId", "same"},
      {13, "url", "https://e.com/s1b"},
  };
  const std::vector<std::string> lines = linesOf(batch.out);
  ASSERT_EQ(lines.size(), kRequests.size());
  for (const auto& s : says) {
    EXPECT_EQ(nlohmann::json::parse(lines[s.line]).at(s.member), s.value) << "line " << s.line;
  }
  EXPECT_NE(readFile(data("batch") / "reminders/Home/a.ics").find("URL:https://e.com/a2\r\n"), std::string::npos);
  EXPECT_NE(readFile(data("batch") / "reminders/Home/same.ics").find("URL:https://e.com/s1b\r\n"), std::string::npos);
  EXPECT_NE(readFile(data("batch") / "reminders/Work/same.ics").find("URL:https://e.com/s2\r\n"), std::string::npos);
}

TEST_F(ModesOnTheLinuxStore, LinesAreCountedByLineFeeds) {
  const std::string good = R"({"id":"a","marker":"","url":"https://e.com/a"})";
  const std::string bad = R"({"error":"invalid_linkstamp_input"})";
  const struct {
    std::string input;
    std::size_t lines;
    std::vector<std::size_t> bad;
  } cases[] = {
      {"", 0, {}},
      {good, 1, {}},
      {good + "\n", 1, {}},
      {good + "\r\n" + good + "\r\n", 2, {}},
      {good + "\n\n", 2, {1}},
      {"\n" + good, 2, {0}},
      {"\n", 1, {0}},
  };
  for (const auto& c : cases) {
    fillStore(data("lines"));
    ChildResult result = run(c.input, {"--batch"}, data("lines").string());
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), c.lines) << c.input;
    for (std::size_t i : c.bad) EXPECT_EQ(lines[i], bad) << c.input;
  }
}

TEST_F(ModesOnTheLinuxStore, AnAccessFailureEndsTheBatchWithItsCodeAlone) {
  writeFile(data("file") / "reminders", "a file where the store should be");
  ChildResult result = run(kRequests[0] + "\n{}\n", {"--batch"}, data("file").string());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "reminders_access_denied");
}

// Denied exactly where a stamp is; nothing is read from standard input and
// nothing is created.
TEST_F(ModesOnTheLinuxStore, AccessStatusIsTheStampsOwnAnswer) {
  writeFile(data("file") / "reminders", "not a directory");
  fillStore(data("store"));
  const struct {
    const char* what;
    std::vector<std::string> env;
    const char* status;
  } cases[] = {
      {"a store", {"XDG_DATA_HOME=" + data("store").string()}, "fullAccess"},
      {"no store yet", {"XDG_DATA_HOME=" + data("none").string()}, "fullAccess"},
      {"no directory where the store goes", {"XDG_DATA_HOME=" + data("file").string()}, "denied"},
      {"no location", {"XDG_DATA_HOME=", "HOME=relative"}, "denied"},
  };
  for (const auto& c : cases) {
    ChildResult stamp = runChild(LINKSTAMP_PROGRAM, kRequests[0], c.env);
    EXPECT_EQ(stamp.err == "reminders_access_denied", std::string(c.status) == "denied") << c.what;
    for (const char* mode : {"--access-status", "--request-access"}) {
      ChildResult result = runChild(LINKSTAMP_PROGRAM, "ignored", c.env, {mode});
      EXPECT_EQ(result.status, 0) << c.what << " " << mode;
      EXPECT_EQ(result.out, std::string(R"({"status":")") + c.status + "\"}\n") << c.what << " " << mode;
      EXPECT_EQ(result.err, "") << c.what << " " << mode;
    }
  }
  EXPECT_FALSE(fs::exists(data("none")));
}

// Only the first argument, spelled exactly, chooses a mode; any other
// command line is a stamp that reads one request.
TEST_F(ModesOnTheLinuxStore, OtherCommandLinesStampAsBefore) {
  const std::string& request = kRequests[0];
  fillStore(data("plain"));
  ChildResult plain = run(request, {}, data("plain").string());
  ASSERT_EQ(plain.status, 0);
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--verbose"}, {"x", "--batch"}, {"--Batch"}, {"--batch=1"}, {"", "--access-status"}}) {
    fillStore(data("other"));
    ChildResult result = run(request, arguments, data("other").string());
    EXPECT_EQ(result.status, 0) << arguments[0];
    EXPECT_EQ(result.out, plain.out) << arguments[0];
    EXPECT_EQ(snapshot(data("other")), snapshot(data("plain"))) << arguments[0];
  }
  fillStore(data("batch"));
  ChildResult batch = run(request + "\n" + request + "\n", {"--batch", "ignored"}, data("batch").string());
  EXPECT_EQ(linesOf(batch.out).size(), 2u);
}

}  // namespace
}  // namespace linkstamp::testing
