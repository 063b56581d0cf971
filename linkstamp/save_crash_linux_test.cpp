// A run of the built program killed at any point while it saves leaves each
// item file wholly as it was or wholly as an uninterrupted run leaves it.
// The kill comes from a preloaded shim (kill_shim_linux.c) at the Nth call
// that changes the disk or the reply stream, for N = 1, 2, ... until a run
// gets through. A killed process is what this covers; a power cut, which
// would also test the flushes, is not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "program_test_support_linux.h"

namespace linkstamp::testing {
namespace {

constexpr int kMostKillPoints = 200;

std::string todo(const std::string& uid, const std::string& lines, const std::string& beside = "") {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\n" + beside + "BEGIN:VTODO\r\nUID:" + uid +
         "\r\nSUMMARY:item " + uid + "\r\n" + lines + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

struct CrashCase {
  const char* name;
  std::string request;
  std::string target;  // relative to the store root
  // The uninterrupted save turns the one occurrence of this text in the
  // target into that text, and changes no other byte.
  std::string from;
  std::string to;
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class SaveCrash : public ::testing::TestWithParam<CrashCase> {
 protected:
  fs::path root() const { return dir.path() / "data" / "reminders"; }

  void lay(const Tree& tree) {
    fs::remove_all(root());
    fs::create_directories(root());
    for (const auto& [name, bytes] : tree) {
      if (bytes == "<dir>") {
        fs::create_directories(root() / name);
      } else {
        writeFile(root() / name, bytes);
      }
    }
  }

  ChildResult run(const std::string& request, long killAt, bool oldFileSystem = false) {
    std::vector<std::string> env = {"XDG_DATA_HOME=" + (dir.path() / "data").string()};
    if (oldFileSystem) env.push_back("LINKSTAMP_OLD_FILE_SYSTEM=1");
    if (killAt > 0 || oldFileSystem) {
      env.push_back("LD_PRELOAD=" KILL_SHIM);
      if (killAt > 0) env.push_back("LINKSTAMP_KILL_AT=" + std::to_string(killAt));
      // In a build with a shared ASan runtime the shim is loaded ahead of it,
      // which that runtime refuses unless told; the shim wraps only calls
      // that change the disk, none that it checks.
      const char* asan = std::getenv("ASAN_OPTIONS");
      env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
    }
    return runChild(LINKSTAMP_PROGRAM, request, env);
  }

  TempDir dir;
};

Tree originalStore() {
  const std::string tz =
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Test\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  // Big enough that the new content is many pages long.
  std::string longNotes = "DESCRIPTION:first line\\nnote-big";
  for (int i = 0; i < 3000; ++i) longNotes += "\\nline " + std::to_string(i) + " of a long note";
  return {
      {"Home", "<dir>"},
      {"Home/plain.ics", todo("uid-plain", "DESCRIPTION:note-plain\r\n")},
      {"Home/other.ics", todo("uid-other", "DESCRIPTION:note-other\r\nURL:https://e.com/mine\r\n")},
      {"Work", "<dir>"},
      {"Work/linked.ics", todo("uid-linked",
                               "DESCRIPTION:note-linked\r\nDUE;TZID=Europe/Test:20240301T090000\r\n"
                               "URL;VALUE=URI:https://e.com/old\r\nX-FLAG;X-KIND=sticky:kept\r\n",
                               tz)},
      {"Work/big.ics", todo("uid-big", longNotes + "\r\n")},
  };
}

TEST_P(SaveCrash, EachItemFileIsWhollyBeforeOrWhollyAfter) {
  const CrashCase& c = GetParam();
  const Tree before = originalStore();

  lay(before);
  ChildResult whole = run(c.request, 0);
  ASSERT_TRUE(whole.exited && whole.status == 0) << whole.err;
  const Tree after = snapshot(root());
  ASSERT_NE(after.at(c.target), before.at(c.target)) << "the uninterrupted run saved nothing";
  std::string expected = before.at(c.target);
  ASSERT_EQ(expected.find(c.from), expected.rfind(c.from));
  ASSERT_NE(expected.find(c.from), std::string::npos);
  expected.replace(expected.find(c.from), c.from.size(), c.to);
  EXPECT_EQ(after.at(c.target), expected) << "bytes other than the link changed";

  // A file system without unnamed files or RENAME_EXCHANGE gets the same
  // result through a named temporary file and a rename.
  lay(before);
  ChildResult plain = run(c.request, 0, /*oldFileSystem=*/true);
  EXPECT_TRUE(plain.exited && plain.status == 0) << plain.err;
  EXPECT_EQ(snapshot(root()), after) << "the fallback left another result";

  int killed = 0;
  bool sawBefore = false, sawAfter = false;
  std::vector<std::string> leftovers;
  long at = 1;
  for (; at <= kMostKillPoints; ++at) {
    SCOPED_TRACE("killed at call " + std::to_string(at));
    lay(before);
    ChildResult r = run(c.request, at);
    if (r.exited) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(snapshot(root()), after) << "a run that got through left another result";
      break;
    }
    ASSERT_EQ(r.status, SIGKILL);
    ++killed;
    const Tree now = snapshot(root());
    for (const auto& [name, bytes] : before) {
      auto it = now.find(name);
      ASSERT_NE(it, now.end()) << name << " is gone";
      if (name == c.target) {
        bool isBefore = it->second == bytes;
        bool isAfter = it->second == after.at(name);
        EXPECT_TRUE(isBefore || isAfter) << name << " holds a mix (" << it->second.size() << " bytes)";
        sawBefore = sawBefore || isBefore;
        sawAfter = sawAfter || isAfter;
      } else {
        EXPECT_TRUE(it->second == bytes) << name << " changed";
      }
    }
    std::vector<std::string> left;
    for (const auto& [name, bytes] : now) {
      if (before.count(name)) continue;
      // A temporary file may stay behind, but never as something read as an item.
      EXPECT_FALSE(name.ends_with(".ics")) << name;
      left.push_back(name);
    }
    // The new content has no name until just before the swap, and the old
    // file none from just after it: a kill between the two leaves one file.
    EXPECT_LE(left.size(), 1u);
    if (!left.empty()) {
      leftovers.push_back(left[0]);
      // The next save in that list removes it and does its work in full.
      ChildResult next = run(c.request, 0);
      EXPECT_TRUE(next.exited && next.status == 0) << next.err;
      EXPECT_EQ(snapshot(root()), after) << "a leftover stayed, or the next run left another result";
    }
  }
  EXPECT_LE(at, kMostKillPoints) << "no run got through";
  // The shim really stopped runs on both sides of the rename.
  EXPECT_GE(killed, 4);
  EXPECT_TRUE(sawBefore);
  EXPECT_TRUE(sawAfter);
  std::cout << c.name << ": " << leftovers.size() << " killed runs left a temporary file\n";
  // Only kills at the swap or at the old file's removal, the last instant.
  EXPECT_LE(leftovers.size(), 2u) << leftovers.size() << " killed runs left a temporary file";
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveCrash,
    ::testing::Values(
        CrashCase{"LinkAdded", R"({"id":"plain","marker":"m","url":"https://e.com/new"})", "Home/plain.ics",
                  "END:VTODO\r\n", "URL:https://e.com/new\r\nEND:VTODO\r\n"},
        CrashCase{"PreviousLinkReplaced",
                  R"({"id":"x","marker":"note-linked","url":"https://e.com/new","previousUrl":"https://e.com/old"})",
                  "Work/linked.ics", "URL;VALUE=URI:https://e.com/old\r\n", "URL;VALUE=URI:https://e.com/new\r\n"},
        CrashCase{"ManyPages", R"({"id":"x-apple-reminder://big","marker":"","url":"https://e.com/new"})",
                  "Work/big.ics", "END:VTODO\r\n", "URL:https://e.com/new\r\nEND:VTODO\r\n"}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linkstamp::testing
