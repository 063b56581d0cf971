// --unlink whose host stops reading but keeps its end of the pipe open: the
// line it does not take ends the run, with no clearing after it and exit 0,
// as for a batch. The run is in a child process (it ends by exiting), over
// the Linux store, with a short limit.
#include <gtest/gtest.h>

#include <string>

#include "stalled_reader_test_support_linux.h"
#include "temp_files_test_support_linux.h"
#include "unlink.h"

namespace linkstamp::testing {
namespace {

constexpr int kRequests = 100;
// Each line tells its request's id back: long enough that some 40 lines
// fill a pipe's 64 KiB.
const std::string kLongId(1500, 'i');

std::string itemName(int i) { return "r" + std::to_string(1000 + i); }

TEST(UnlinkStalledReader, ALineNotTakenEndsTheRunWithNoFurtherClearing) {
  TempDir dir;
  const fs::path root = dir.path() / "reminders";
  std::string input;
  for (int i = 0; i < kRequests; ++i) {
    const std::string url = "https://e.com/" + std::to_string(i);
    writeFile(root / "L" / (itemName(i) + ".ics"), "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:u\r\nURL:" +
                                                       url + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    input.append(R"({"id":")").append(kLongId).append(R"(","nativeId":")").append(itemName(i));
    input.append(R"(","marker":"","url":")").append(url).append("\"}\n");
  }

  // This reader reads nothing until the run has ended, its end open.
  StalledRun run;
  ASSERT_NO_FATAL_FAILURE(runWithStalledReader(runUnlink, input, root, run));
  const std::string& lines = run.lines;
  ASSERT_EQ(run.status, 0) << "the run hung on a reader that stopped reading";

  int taken = 0;
  for (std::size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; ++at) ++taken;
  int cleared = 0;
  for (int i = 0; i < kRequests; ++i) {
    if (readFile(root / "L" / (itemName(i) + ".ics")).find("URL:") == std::string::npos) ++cleared;
  }
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, kRequests);
  // The line that was not taken had its clearing made before it; none after.
  EXPECT_EQ(cleared, taken + 1);
  for (int i = 0; i <= taken; ++i) {
    EXPECT_EQ(readFile(root / "L" / (itemName(i) + ".ics")).find("URL:"), std::string::npos) << i;
  }
}

}  // namespace
}  // namespace linkstamp::testing
