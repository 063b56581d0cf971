// A batch over the Linux store while another program writes: the batch
// reads every reminder before its first save, so an item changed in
// between is refused as a run's save would refuse it, that line alone fails
// and the other program's change stays. Beside a stopped writer that holds
// one list, the saves in the other lists still wait their turns.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "linux_platform_test_support_linux.h"
#include "save_hook_linux.h"
#include "temp_files_test_support_linux.h"

namespace linkstamp::testing {
namespace {

std::string item(const std::string& uid, const std::string& more = "") {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\nBEGIN:VTODO\r\nUID:" + uid + "\r\nSUMMARY:s\r\n" +
         more + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

TEST(BatchBesideAnotherWriter, AnItemChangedSinceTheBatchReadItIsNotSaved) {
  TempDir dir;
  const fs::path list = dir.path() / "reminders" / "Home";
  writeFile(list / "a.ics", item("uid-a"));
  writeFile(list / "b.ics", item("uid-b", "DESCRIPTION:mark-b\r\n"));
  writeFile(list / "c.ics", item("uid-c"));
  const std::string theirs = item("uid-b", "DESCRIPTION:mark-b\\nthe user's edit\r\n");

  FakeProcess process;
  process.input =
      "{\"id\":\"a\",\"marker\":\"\",\"url\":\"https://e.com/a\"}\n"
      "{\"id\":\"missing\",\"marker\":\"mark-b\",\"url\":\"https://e.com/b\"}\n"
      "{\"id\":\"c\",\"marker\":\"\",\"url\":\"https://e.com/c\"}\n";
  LinuxPlatformParts parts;
  const Platform platform = parts.platform(process, dir.path() / "reminders");
  // While the first save runs, another program rewrites b, which the batch
  // has already found by its marker.
  bool stepped = false;
  ScopedSaveHook hook([&](SaveStep step) {
    if (step != SaveStep::kReplacing || stepped) return;
    stepped = true;
    writeFile(list / "b.ics", theirs);
  });
  EXPECT_THROW(runMode(Mode::kBatch, platform), RunEnded);
  EXPECT_EQ(process.endedWith, 0);
  EXPECT_EQ(process.stdoutBytes,
            "{\"applied\":true,\"id\":\"a\",\"nativeId\":\"a\",\"url\":\"https:\\/\\/e.com\\/a\"}\n"
            "{\"error\":\"reminders_url_save_failed\"}\n"
            "{\"applied\":true,\"id\":\"c\",\"nativeId\":\"c\",\"url\":\"https:\\/\\/e.com\\/c\"}\n");
  EXPECT_EQ(readFile(list / "b.ics"), theirs);
  EXPECT_NE(readFile(list / "c.ics").find("URL:https://e.com/c\r\n"), std::string::npos);
}

// Moves on by a second at every reading, so that a wait on it runs out
// without any real limit passing; once armed, lets go of the lock that
// holder holds at the second reading after: another writer's short turn.
class TurnClock final : public Clock {
 public:
  explicit TurnClock(int holder) : holder_(holder) {}
  void arm() { readings_ = 0; }
  Seconds now() const override {
    if (readings_ >= 0 && ++readings_ == 2) flock(holder_, LOCK_UN);
    return t += Seconds(1.0);
  }
  mutable Seconds t{0.0};

 private:
  int holder_;
  mutable int readings_ = -1;
};

int lockedList(const fs::path& list) {
  const int fd = open(list.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A run stopped in its save holds Held throughout; another batch is saving
// in Busy when this batch's save there comes. The first save in Held waits
// out its limit and the later one there gives up at once, but the save in
// Busy waits for its turn and is made.
TEST(BatchBesideAStoppedWriter, OnlyTheHeldListsSavesGiveUpAtOnce) {
  TempDir dir;
  const fs::path held = dir.path() / "reminders" / "Held";
  const fs::path busy = dir.path() / "reminders" / "Busy";
  writeFile(held / "a.ics", item("uid-a"));
  writeFile(busy / "b.ics", item("uid-b"));
  writeFile(held / "c.ics", item("uid-c"));
  const int stopped = lockedList(held);
  const int other = lockedList(busy);
  ASSERT_GE(stopped, 0);
  ASSERT_GE(other, 0);

  FakeProcess process;
  process.input =
      "{\"id\":\"a\",\"marker\":\"\",\"url\":\"https://e.com/a\"}\n"
      "{\"id\":\"b\",\"marker\":\"\",\"url\":\"https://e.com/b\"}\n"
      "{\"id\":\"c\",\"marker\":\"\",\"url\":\"https://e.com/c\"}\n";
  TurnClock clock(other);
  LinuxPlatformParts parts;
  parts.saveClock = &clock;
  const Platform platform = parts.platform(process, dir.path() / "reminders");
  // The other batch lets Busy go only once this batch waits there.
  int waits = 0;
  ScopedSaveHook hook([&](SaveStep step) {
    if (step == SaveStep::kWaitingForLock && ++waits == 2) clock.arm();
  });
  EXPECT_THROW(runMode(Mode::kBatch, platform), RunEnded);
  close(other);
  close(stopped);
  EXPECT_EQ(process.endedWith, 0);
  EXPECT_EQ(process.stdoutBytes,
            "{\"error\":\"reminders_timeout\"}\n"
            "{\"applied\":true,\"id\":\"b\",\"nativeId\":\"b\",\"url\":\"https:\\/\\/e.com\\/b\"}\n"
            "{\"error\":\"reminders_timeout\"}\n");
  EXPECT_EQ(waits, 3) << "each save found its list taken";
  // One whole limit in Held, a few readings in Busy and one in Held again.
  EXPECT_GE(clock.t, Seconds(25.0));
  EXPECT_LT(clock.t, Seconds(40.0));
  EXPECT_EQ(readFile(held / "a.ics"), item("uid-a"));
  EXPECT_EQ(readFile(busy / "b.ics"), item("uid-b", "URL:https://e.com/b\r\n"));
  EXPECT_EQ(readFile(held / "c.ics"), item("uid-c"));
}

}  // namespace
}  // namespace linkstamp::testing
