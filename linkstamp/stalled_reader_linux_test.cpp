// A batch whose host stops reading but keeps its end of the pipe open: the
// line it does not take ends the batch as a line that cannot be written
// does, with no save after it and exit 0. The batch runs in a child process
// (it ends by exiting), over the Linux store, with a short limit.
#include <gtest/gtest.h>

#include <string>

#include "batch.h"
#include "stalled_reader_test_support_linux.h"
#include "temp_files_test_support_linux.h"

namespace linkstamp::testing {
namespace {

constexpr int kRequests = 100;
// Long enough that some 40 lines fill a pipe's 64 KiB.
const std::string kPath(1500, 'p');

std::string itemName(int i) { return "r" + std::to_string(1000 + i); }

TEST(StalledReader, ALineNotTakenEndsTheBatchWithNoFurtherSave) {
  TempDir dir;
  const fs::path root = dir.path() / "reminders";
  std::string input;
  for (int i = 0; i < kRequests; ++i) {
    writeFile(root / "L" / (itemName(i) + ".ics"),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\nBEGIN:VTODO\r\nUID:u" + std::to_string(i) +
                  "\r\nSUMMARY:s\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    input += R"({"id":")" + itemName(i) + R"(","marker":"","url":"https://e.com/)" + kPath + "/" + std::to_string(i) +
             "\"}\n";
  }

  // This reader reads nothing until the batch has ended, its end open.
  StalledRun run;
  ASSERT_NO_FATAL_FAILURE(runWithStalledReader(runBatch, input, root, run));
  const std::string& lines = run.lines;
  ASSERT_EQ(run.status, 0) << "the batch hung on a reader that stopped reading";

  int taken = 0;
  for (std::size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; ++at) ++taken;
  int saved = 0;
  for (int i = 0; i < kRequests; ++i) {
    if (readFile(root / "L" / (itemName(i) + ".ics")).find("URL:") != std::string::npos) ++saved;
  }
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, kRequests);
  // The line that was not taken had its save made before it; none after.
  EXPECT_EQ(saved, taken + 1);
  for (int i = 0; i <= taken; ++i) {
    EXPECT_NE(readFile(root / "L" / (itemName(i) + ".ics")).find("URL:"), std::string::npos) << i;
  }
}

}  // namespace
}  // namespace linkstamp::testing
