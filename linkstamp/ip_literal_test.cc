// What may stand between the brackets of a host, read off RFC 3986's
// IP-literal rule (and RFC 4291's text form of an IPv6 address).
#include "ip_literal.h"

#include <gtest/gtest.h>

#include <string_view>

namespace linkstamp {
namespace {

using namespace std::string_view_literals;

struct IpCase {
  const char* name;
  std::string_view inside;
  bool valid;
};

void PrintTo(const IpCase& c, std::ostream* os) { *os << c.name; }

constexpr IpCase kIpCases[] = {
    {"Loopback", "::1", true},
    {"Unspecified", "::", true},
    {"Full", "2001:db8:0:0:1:0:0:1", true},
    {"UpperCaseHex", "2001:DB8::ABCD", true},
    {"ElisionAtEnd", "fe80::", true},
    {"Ipv4Tail", "::ffff:192.0.2.1", true},
    {"TwoElisions", "::1::2", false},
    {"NineGroups", "1:2:3:4:5:6:7:8:9", false},
    {"SevenGroupsNoElision", "1:2:3:4:5:6:7", false},
    {"FiveHexDigits", "00000::1", false},
    {"NotHex", "::g", false},
    {"Ipv4Alone", "192.0.2.1", false},
    {"Ipv4TailTooShort", "::ffff:1.2.3", false},
    {"Ipv4TailOctetTooBig", "::ffff:1.2.3.256", false},
    {"TrailingColon", "1::2:", false},
    {"Empty", "", false},
    {"Zone", "fe80::1%25en0", false},
    {"RawZone", "fe80::1%en0", false},
    {"Space", ":: 1", false},
    {"Nul", "::1\0"sv, false},
    {"Future", "v1.fe80::a+en1", true},
    {"FutureUpperCaseV", "VA.x", true},
    {"FutureEverySubDelim", "v7.!$&'()*+,;=:-._~", true},
    {"FutureNoVersion", "v.x", false},
    {"FutureNoDot", "v1x", false},
    {"FutureNothingAfterDot", "v1.", false},
    {"FutureVersionNotHex", "vg.x", false},
    {"FutureSlash", "v1.a/b", false},
    {"FuturePercent", "v1.%41", false},
};

class IpLiteralTable : public ::testing::TestWithParam<IpCase> {};

TEST_P(IpLiteralTable, FollowsTheGrammar) { EXPECT_EQ(isIpLiteral(GetParam().inside), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(Hosts, IpLiteralTable, ::testing::ValuesIn(kIpCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linkstamp
