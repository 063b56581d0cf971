// A list's title from its displayname file, in a real directory: the file
// present, absent, malformed, oversized, or put there as a link or a pipe.
// The expected titles are written out here.
#include "list_title_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_files_test_support_linux.h"
#include "unique_fd_linux.h"

namespace linkstamp::testing {
namespace {

class ListTitle : public ::testing::Test {
 protected:
  fs::path list() const { return dir_.path() / "work"; }
  void SetUp() override { fs::create_directory(list()); }
  std::string title() const {
    UniqueFd fd(open(list().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(fd);
    return listTitle(fd.get(), "work");
  }

  TempDir dir_;
};

TEST_F(ListTitle, FromTheDisplayNameFile) {
  const struct {
    const char* what;
    std::string content;
    std::string title;
  } cases[] = {
      {"as written", "Work stuff", "Work stuff"},
      {"final line feed taken off", "Work stuff\n", "Work stuff"},
      {"final CR LF taken off", "Work stuff\r\n", "Work stuff"},
      {"every final line break taken off", "Work\n\n\r\n", "Work"},
      {"spaces kept", " Work \n", " Work "},
      {"inner line break kept", "Work\nHome\n", "Work\nHome"},
      {"UTF-8", "Caf\xC3\xA9 \xF0\x9F\x93\x8B\n", "Caf\xC3\xA9 \xF0\x9F\x93\x8B"},
      {"as long as allowed", std::string(kMostDisplayNameBytes, 'a'), std::string(kMostDisplayNameBytes, 'a')},
      {"empty: the folder's name", "", "work"},
      {"line breaks alone: the folder's name", "\n", "work"},
      {"not UTF-8: the folder's name", "Caf\xE9\n", "work"},
      {"a cut character: the folder's name", "Caf\xC3\n", "work"},
      {"a NUL: the folder's name", std::string("Wo\0rk", 5), "work"},
      {"one byte too long: the folder's name", std::string(kMostDisplayNameBytes + 1, 'a'), "work"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(list() / kDisplayNameFile, c.content);
    EXPECT_EQ(title(), c.title);
  }
}

TEST_F(ListTitle, NoFileIsTheFoldersName) { EXPECT_EQ(title(), "work"); }

TEST_F(ListTitle, ALinkIsNeverFollowed) {
  writeFile(dir_.path() / "outside", "Secret\n");
  fs::create_symlink(dir_.path() / "outside", list() / kDisplayNameFile);
  EXPECT_EQ(title(), "work");
  fs::remove(list() / kDisplayNameFile);
  fs::create_symlink("../outside", list() / kDisplayNameFile);
  EXPECT_EQ(title(), "work");
}

TEST_F(ListTitle, ADirectoryIsNoLabel) {
  fs::create_directory(list() / kDisplayNameFile);
  EXPECT_EQ(title(), "work");
}

TEST_F(ListTitle, APipeIsNeverWaitedOn) {
  // Nothing ever writes into it: a read that opened it would wait forever.
  ASSERT_EQ(mkfifo((list() / kDisplayNameFile).c_str(), 0600), 0);
  EXPECT_EQ(title(), "work");
}

TEST_F(ListTitle, AnUnreadableFileIsTheFoldersName) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  writeFile(list() / kDisplayNameFile, "Work\n");
  fs::permissions(list() / kDisplayNameFile, fs::perms::none);
  EXPECT_EQ(title(), "work");
}

}  // namespace
}  // namespace linkstamp::testing
