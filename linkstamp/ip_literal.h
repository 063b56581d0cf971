#pragma once
// The host between square brackets in a link's authority. A parser that
// checks such a host for its allowed characters only would take
// "[::1::2]", which no system can connect to and which the Linux parser
// refuses.
#include <string_view>

namespace linkstamp {

// Whether the text between the brackets (brackets excluded) is an IPv6
// address or an IPvFuture ("v", hex digits, ".", then unreserved,
// sub-delims or ":"), as RFC 3986 writes an IP literal. A zone ("%25en0",
// RFC 6874) is no part of that grammar and is refused, as on Linux.
bool isIpLiteral(std::string_view inside);

}  // namespace linkstamp
