// linkstamp --unlink, the built program over a real store in a temporary
// directory: the lines it writes and the bytes it leaves, each written out
// here by hand.
#include <gtest/gtest.h>

#include "program_test_support_linux.h"

namespace linkstamp::testing {
namespace {

std::string item(const std::string& lines, const std::string& lineEnd = "\r\n") {
  std::string text = "BEGIN:VCALENDAR|VERSION:2.0|BEGIN:VTODO|" + lines + "END:VTODO|END:VCALENDAR|";
  std::string out;
  for (char c : text) {
    if (c == '|') {
      out += lineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

class UnlinkProgram : public ::testing::Test {
 protected:
  fs::path root() const { return dir.path() / "reminders"; }
  ChildResult run(const std::string& input, const fs::path& data) {
    return runChild(LINKSTAMP_PROGRAM, input, {"XDG_DATA_HOME=" + data.string()}, {"--unlink"});
  }
  TempDir dir;
};

TEST_F(UnlinkProgram, ClearsOnlyTheNotesOwnLinksAndWritesALineForEach) {
  const std::string ours = item("UID:u-a|URL:https://e.com/a|DESCRIPTION:note-a|");
  const std::string folded = item("UID:u-f|URL;X-A=1:https://e.com/\r\n folded|SUMMARY:s|");
  const std::string lf = item("URL:https://e.com/old|UID:u-l|", "\n");
  const std::string users = item("UID:u-m|URL:https://user.example/mine|");
  const std::string none = item("UID:u-n|");
  const std::string byMarker = item("UID:u-s|DESCRIPTION:x\\nmark-s|URL:https://e.com/s|");
  writeFile(root() / "Home" / "a.ics", ours);
  writeFile(root() / "Home" / "f.ics", folded);
  writeFile(root() / "Home" / "l.ics", lf);
  writeFile(root() / "Home" / "m.ics", users);
  writeFile(root() / "Work" / "n.ics", none);
  writeFile(root() / "Work" / "s.ics", byMarker);

  const std::string input = R"({"id":"x-apple-reminder://a","marker":"note-a","url":"https://e.com/a"})"
                            "\n"
                            R"({"id":"f","marker":"","url":"https://e.com/folded"})"
                            "\n"
                            R"({"id":"l","marker":"","url":"https://e.com/new","previousUrl":"https://e.com/old"})"
                            "\n"
                            R"({"id":"m","marker":"","url":"https://e.com/m"})"
                            "\n"
                            R"({"id":"n","marker":"","url":"https://e.com/n"})"
                            "\n"
                            R"({"id":"gone","listId":"Work","marker":"mark-s","url":"https://e.com/s"})"
                            "\n"
                            R"({"id":"nothing","marker":"nothing","url":"https://e.com/x"})"
                            "\n"
                            R"({"id":"a","marker":"m","url":"ftp://e.com/a"})"
                            "\n"
                            R"({"id":"a"})"
                            "\n";
  ChildResult result = run(input, dir.path());
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, R"({"cleared":true,"id":"x-apple-reminder:\/\/a","nativeId":"a","url":""})"
                        "\n"
                        R"({"cleared":true,"id":"f","nativeId":"f","url":""})"
                        "\n"
                        R"({"cleared":true,"id":"l","nativeId":"l","url":""})"
                        "\n"
                        R"({"cleared":false,"id":"m","nativeId":"m","url":"https:\/\/user.example\/mine"})"
                        "\n"
                        R"({"cleared":false,"id":"n","nativeId":"n","url":""})"
                        "\n"
                        R"({"cleared":true,"id":"gone","nativeId":"s","url":""})"
                        "\n"
                        R"({"error":"reminders_receipt_missing","id":"nothing"})"
                        "\n"
                        R"({"error":"invalid_linkstamp","id":"a"})"
                        "\n"
                        R"({"error":"invalid_linkstamp_input","id":null})"
                        "\n");
  const Tree expected = {
      {"Home", "<dir>"},
      {"Home/a.ics", item("UID:u-a|DESCRIPTION:note-a|")},
      {"Home/f.ics", item("UID:u-f|SUMMARY:s|")},
      {"Home/l.ics", item("UID:u-l|", "\n")},
      {"Home/m.ics", users},
      {"Work", "<dir>"},
      {"Work/n.ics", none},
      {"Work/s.ics", item("UID:u-s|DESCRIPTION:x\\nmark-s|")},
  };
  EXPECT_EQ(snapshot(root()), expected);

  // Once more: nothing left to clear, nothing written.
  ChildResult again = run(input, dir.path());
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find(R"({"cleared":false,"id":"f","nativeId":"f","url":""})"), std::string::npos);
  EXPECT_EQ(snapshot(root()), expected);
}

TEST_F(UnlinkProgram, AnAccessFailureEndsTheRunWithItsCodeAlone) {
  writeFile(dir.path() / "reminders", "a file where the store should be");
  ChildResult result = run(R"({"id":"a","marker":"","url":"https://e.com/a"})", dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "reminders_access_denied");
}

TEST_F(UnlinkProgram, EmptyInputHasNoLines) {
  ChildResult result = run("", dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace linkstamp::testing
