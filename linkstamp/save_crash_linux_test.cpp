// A run of the built program killed at any point while it saves leaves each
// item file wholly as it was or wholly as an uninterrupted run leaves it, on
// a file system with unnamed files and renameat2's flags and on one without
// them, and the next run saves in full whatever the killed one left. The
// kill comes from a preloaded shim (kill_shim_linux.c) at the Nth call that
// changes the disk or the reply stream, for N = 1, 2, ... until a run gets
// through. A killed process is what this covers; a power cut, which would
// also test the flushes, is not.
//
// The same shim plays faults at the edges: a temporary name the run cannot
// clear, a read-back that fails, and a lock held throughout; and the reply
// goes to a standard output that is closed, full or whose reader is gone.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "program_test_support_linux.h"

namespace linkstamp::testing {
namespace {

constexpr int kMostKillPoints = 200;

// The environment of a run over the store under base with the shim loaded
// and the given switches of its set.
std::vector<std::string> shimEnv(const fs::path& base, const std::vector<std::string>& switches) {
  std::vector<std::string> env = {"XDG_DATA_HOME=" + (base / "data").string()};
  if (switches.empty()) return env;
  env.push_back("LD_PRELOAD=" KILL_SHIM);
  env.insert(env.end(), switches.begin(), switches.end());
  // In a build with a shared ASan runtime the shim is loaded ahead of it,
  // which that runtime refuses unless told; the shim wraps only calls that
  // change the disk or that it hands on, none that it checks.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
  return env;
}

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
  // After the program's name: none for a stamp, "--unlink" for a clearing.
  std::vector<std::string> arguments = {};
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

const std::string kRequest = R"({"id":"plain","marker":"m","url":"https://e.com/new"})";
const std::string kReply = R"({"applied":true,"id":"plain","nativeId":"plain","url":"https:\/\/e.com\/new"})";

class SaveCrash : public ::testing::TestWithParam<std::tuple<CrashCase, bool>> {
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

  ChildResult run(const CrashCase& c, long killAt, bool oldFileSystem = false) {
    std::vector<std::string> switches;
    if (oldFileSystem) switches.push_back("LINKSTAMP_OLD_FILE_SYSTEM=1");
    if (killAt > 0) switches.push_back("LINKSTAMP_KILL_AT=" + std::to_string(killAt));
    return runChild(LINKSTAMP_PROGRAM, c.request, shimEnv(dir.path(), switches), c.arguments);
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

// What a killed run left beside the item, that the next run moved aside for
// the user rather than removing: on a file system without unnamed files, a
// new file killed while its content was written (a part of what the run
// writes); the names are the item's own.
bool keptAside(const Tree& now, const Tree& after, const CrashCase& c) {
  const std::string list = c.target.substr(0, c.target.find('/') + 1);
  const std::string file = c.target.substr(list.size());
  const std::string keptNames = list + "." + file + ".linkstamp-kept-";
  int kept = 0;
  for (const auto& [name, bytes] : now) {
    if (after.count(name)) continue;
    if (!name.starts_with(keptNames)) return false;
    if (!after.at(c.target).starts_with(bytes)) return false;
    ++kept;
  }
  return kept <= 1;
}

TEST_P(SaveCrash, EachItemFileIsWhollyBeforeOrWhollyAfter) {
  const auto& [c, oldFileSystem] = GetParam();
  const Tree before = originalStore();

  lay(before);
  ChildResult whole = run(c, 0);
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
  ChildResult plain = run(c, 0, /*oldFileSystem=*/true);
  EXPECT_TRUE(plain.exited && plain.status == 0) << plain.err;
  EXPECT_EQ(snapshot(root()), after) << "the fallback left another result";

  int killed = 0;
  bool sawBefore = false, sawAfter = false;
  std::vector<std::string> leftovers;
  long at = 1;
  for (; at <= kMostKillPoints; ++at) {
    SCOPED_TRACE("killed at call " + std::to_string(at));
    lay(before);
    ChildResult r = run(c, at, oldFileSystem);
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
      // The next save in that list clears it and does its work in full, on
      // the same file system.
      ChildResult next = run(c, 0, oldFileSystem);
      EXPECT_TRUE(next.exited && next.status == 0) << next.err;
      const Tree afterNext = snapshot(root());
      if (!c.arguments.empty() && now.at(c.target) == after.at(c.target)) {
        // Killed once its clearing stood: the next clearing finds no link,
        // so it makes no save, and what was left waits for the item's next
        // save, untouched.
        Tree expectedNext = after;
        expectedNext[left[0]] = now.at(left[0]);
        EXPECT_EQ(afterNext, expectedNext) << "the next run changed what it had nothing to save in";
      } else if (oldFileSystem) {
        EXPECT_TRUE(keptAside(afterNext, after, c)) << "a leftover stayed, or the next run left another result";
      } else {
        EXPECT_EQ(afterNext, after) << "a leftover stayed, or the next run left another result";
      }
    }
  }
  EXPECT_LE(at, kMostKillPoints) << "no run got through";
  // The shim really stopped runs on both sides of the rename.
  EXPECT_GE(killed, 4);
  EXPECT_TRUE(sawBefore);
  EXPECT_TRUE(sawAfter);
  std::cout << c.name << ": " << leftovers.size() << " killed runs left a temporary file\n";
  // Only kills at the swap or at the old file's removal, the last instant;
  // with named new files, also from its creation on.
  EXPECT_LE(leftovers.size(), oldFileSystem ? 6u : 2u) << leftovers.size() << " killed runs left a temporary file";
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveCrash,
    ::testing::Combine(
        ::testing::Values(
            CrashCase{"LinkAdded", R"({"id":"plain","marker":"m","url":"https://e.com/new"})", "Home/plain.ics",
                      "END:VTODO\r\n", "URL:https://e.com/new\r\nEND:VTODO\r\n"},
            CrashCase{
                "PreviousLinkReplaced",
                R"({"id":"x","marker":"note-linked","url":"https://e.com/new","previousUrl":"https://e.com/old"})",
                "Work/linked.ics", "URL;VALUE=URI:https://e.com/old\r\n", "URL;VALUE=URI:https://e.com/new\r\n"},
            CrashCase{"ManyPages", R"({"id":"x-apple-reminder://big","marker":"","url":"https://e.com/new"})",
                      "Work/big.ics", "END:VTODO\r\n", "URL:https://e.com/new\r\nEND:VTODO\r\n"},
            // Clearings: the link's property goes, from the end of the item
            // and from amid its properties.
            CrashCase{"LinkCleared",
                      R"({"id":"other","marker":"","url":"https://e.com/mine"})"
                      "\n",
                      "Home/other.ics",
                      "URL:https://e.com/mine\r\n",
                      "",
                      {"--unlink"}},
            CrashCase{
                "PreviousLinkCleared",
                R"({"id":"x","marker":"note-linked","url":"https://e.com/new","previousUrl":"https://e.com/old"})",
                "Work/linked.ics",
                "URL;VALUE=URI:https://e.com/old\r\n",
                "",
                {"--unlink"}}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "OnAnOldFileSystem" : "");
    });

// Runs of the built program at the edges: the store laid out as above, the
// shim's faults, and standard output as the test chooses.
class ProgramFaults : public ::testing::Test {
 protected:
  fs::path root() const { return dir.path() / "data" / "reminders"; }
  fs::path plain() const { return root() / "Home" / "plain.ics"; }
  void SetUp() override {
    for (const auto& [name, bytes] : originalStore()) {
      if (bytes == "<dir>") {
        fs::create_directories(root() / name);
      } else {
        writeFile(root() / name, bytes);
      }
    }
  }
  std::string saved() const {
    std::string bytes = originalStore().at("Home/plain.ics");
    return bytes.insert(bytes.find("END:VTODO"), "URL:https://e.com/new\r\n");
  }

  // The run's end: exit status (or -1 when it had to be killed after the
  // limit) and standard error. Standard output is out: a descriptor of the
  // test's, or closed when -1.
  struct Ended {
    int status = -1;
    std::string err;
  };
  Ended runWithStdout(const std::vector<std::string>& switches, int out,
                      std::chrono::seconds limit = std::chrono::seconds(20), const std::string& request = kRequest,
                      std::vector<std::string> arguments = {}) {
    const fs::path in = dir.path() / "request", err = dir.path() / "stderr";
    writeFile(in, request);
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
    for (const std::string& mine : shimEnv(dir.path(), switches)) {
      std::erase_if(entries, [&](const std::string& e) { return e.starts_with(mine.substr(0, mine.find('=') + 1)); });
      entries.push_back(mine);
    }
    std::vector<char*> envp;
    envp.reserve(entries.size() + 1);
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    if (out < 0) {
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = LINKSTAMP_PROGRAM;
    std::vector<char*> argv = {program.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("posix_spawn");
    Ended ended;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return ended;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ended.err = readFile(err);
    return ended;
  }

  // Every file of the store but the request's item, as it was.
  void expectTheRestAsItWas(const Tree& extra = {}) {
    Tree expected = originalStore();
    expected.erase("Home/plain.ics");
    expected.insert(extra.begin(), extra.end());
    Tree now = snapshot(root());
    now.erase("Home/plain.ics");
    EXPECT_EQ(now, expected);
  }

  TempDir dir;
};

// Exit status 0 says the link is there; 1, that the file is unchanged. A
// reply that cannot be delivered after the save changes neither.
TEST_F(ProgramFaults, AReplyThatCannotBeDeliveredAfterTheSaveStillEndsWithZero) {
  int pipeGone[2];
  ASSERT_EQ(pipe2(pipeGone, O_CLOEXEC), 0);
  close(pipeGone[0]);  // its reader is gone: a write fails with EPIPE
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const struct {
    const char* what;
    int out;
  } cases[] = {{"standard output closed", -1}, {"a pipe whose reader is gone", pipeGone[1]}, {"a full device", full}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(plain(), originalStore().at("Home/plain.ics"));
    Ended ended = runWithStdout({}, c.out);
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(readFile(plain()), saved());
  }
  close(pipeGone[1]);
  close(full);
}

// The swap stood and the item is the new file, but reading it back fails:
// the save happened, and the run says so.
TEST_F(ProgramFaults, AReadBackThatFailsAfterAGoodSwapCountsAsTheSave) {
  ChildResult r = runChild(LINKSTAMP_PROGRAM, kRequest, shimEnv(dir.path(), {"LINKSTAMP_EIO_READ_BACK=1"}));
  EXPECT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(r.out, kReply);
  EXPECT_EQ(readFile(plain()), saved());
  expectTheRestAsItWas();
}

// A file at the item's temporary name that the run can neither remove nor
// move (another user's, in a list that users share) does not block the
// save: it goes ahead under another name, and that file stays as it is.
TEST_F(ProgramFaults, ATemporaryNameTheRunCannotClearDoesNotBlockTheSave) {
  const std::string theirs = "another user's file\n";
  writeFile(root() / "Home" / ".plain.ics.linkstamp.tmp", theirs);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    writeFile(plain(), originalStore().at("Home/plain.ics"));
    ChildResult r = runChild(LINKSTAMP_PROGRAM, kRequest, shimEnv(dir.path(), {"LINKSTAMP_STUCK_TEMPORARY=1"}));
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_EQ(readFile(plain()), saved());
    expectTheRestAsItWas({{"Home/.plain.ics.linkstamp.tmp", theirs}});
  }
}

// While another run holds the list's lock (stopped inside its save, say),
// a run waits for it no longer than its limit, then answers
// reminders_timeout with the file unchanged. The shim moves the clock on at
// each look at the lock, so no real limit passes.
TEST_F(ProgramFaults, ALockHeldThroughoutEndsTheRunWithATimeout) {
  const int list = open((root() / "Home").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(list, 0);
  ASSERT_EQ(flock(list, LOCK_EX), 0);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  // A run that waits without a limit is killed after 20 real seconds.
  Ended ended = runWithStdout({"LINKSTAMP_LOCK_TIME_FLIES=1"}, out[1]);
  close(out[1]);
  char byte = 0;
  EXPECT_EQ(read(out[0], &byte, 1), 0) << "something on standard output";
  close(out[0]);
  close(list);
  EXPECT_EQ(ended.status, 1) << "killed after the limit: the run waited without one";
  EXPECT_EQ(ended.err, "reminders_timeout");
  EXPECT_EQ(snapshot(root()), originalStore());
}

// The same for a clearing: its line says reminders_timeout, the run ends
// with 0 as a batch does, and the file keeps its link.
TEST_F(ProgramFaults, ALockHeldThroughoutEndsAClearingWithATimeout) {
  const int list = open((root() / "Home").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(list, 0);
  ASSERT_EQ(flock(list, LOCK_EX), 0);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  Ended ended = runWithStdout({"LINKSTAMP_LOCK_TIME_FLIES=1"}, out[1], std::chrono::seconds(20),
                              R"({"id":"other","marker":"","url":"https://e.com/mine"})", {"--unlink"});
  close(out[1]);
  std::string line;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  close(list);
  EXPECT_EQ(ended.status, 0) << "killed after the limit: the run waited without one";
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(line, R"({"error":"reminders_timeout","id":"other"})"
                  "\n");
  EXPECT_EQ(snapshot(root()), originalStore());
}

}  // namespace
}  // namespace linkstamp::testing
