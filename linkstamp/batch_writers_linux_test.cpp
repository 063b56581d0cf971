// A batch over the Linux store while another program writes: the batch
// reads every reminder before its first save, so an item changed in
// between is refused as a run's save would refuse it, that line alone fails
// and the other program's change stays.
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

}  // namespace
}  // namespace linkstamp::testing
