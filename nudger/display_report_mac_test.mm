// The display report as the program writes it, over the running Mac's own
// screens: whatever the screens are, one line holding an array with one
// record per screen, each exactly an integer "id" and the two numbers.
#include <unistd.h>

#include <gtest/gtest.h>

#import <AppKit/AppKit.h>

#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>

#include "nudger/helper.h"

namespace nudger {
namespace {

// Runs the program's whole report path on the native platform and returns
// what it wrote. A report is far smaller than a pipe's buffer.
std::string run_report() {
  std::array<int, 2> fds{};
  if (::pipe(fds.data()) != 0) throw std::runtime_error("pipe");
  const std::array<const char*, 1> arguments{"--displays"};
  const int status = run_helper(arguments, native_platform(), -1, fds[1]);
  ::close(fds[1]);
  std::string out;
  std::array<char, 4096> buffer{};
  ssize_t got = 0;
  while ((got = ::read(fds[0], buffer.data(), buffer.size())) > 0) {
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  EXPECT_EQ(status, 0);
  return out;
}

TEST(MacDisplayReport, IsOneLineWithOneWellFormedRecordPerScreen) {
  @autoreleasepool {
    const std::string out = run_report();
    ASSERT_FALSE(out.empty()) << "no report was written";
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "the report is more than one line: " << out;

    const auto report = nlohmann::json::parse(out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << "not JSON: " << out;
    ASSERT_TRUE(report.is_array()) << out;
    EXPECT_EQ(report.size(), NSScreen.screens.count) << out;

    const std::set<std::string> members{"id", "notchWidth", "notchHeight"};
    for (const auto& record : report) {
      ASSERT_TRUE(record.is_object()) << record;
      std::set<std::string> names;
      for (const auto& member : record.items()) names.insert(member.key());
      EXPECT_EQ(names, members) << record;
      EXPECT_TRUE(record.value("id", nlohmann::json()).is_number_integer()) << record;
      EXPECT_TRUE(record.value("notchWidth", nlohmann::json()).is_number()) << record;
      EXPECT_TRUE(record.value("notchHeight", nlohmann::json()).is_number()) << record;
    }
  }
}

}  // namespace
}  // namespace nudger
