#include "ip_literal.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

namespace linkstamp {
namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isFutureChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:").find(c) != std::string_view::npos;
}

bool isIpvFuture(std::string_view inside) {
  std::size_t at = 1;  // past the "v"
  while (at < inside.size() && isHexDigit(inside[at])) ++at;
  if (at == 1 || at >= inside.size() || inside[at] != '.') return false;
  const std::string_view rest = inside.substr(at + 1);
  if (rest.empty()) return false;
  for (char c : rest) {
    if (!isFutureChar(c)) return false;
  }
  return true;
}

}  // namespace

bool isIpLiteral(std::string_view inside) {
  if (inside.empty()) return false;
  if (inside.front() == 'v' || inside.front() == 'V') return isIpvFuture(inside);
  // inet_pton reads a C string: a NUL inside would end it early. Only the
  // address grammar's own characters reach it, so neither a zone nor
  // anything else it might tolerate gets through.
  for (char c : inside) {
    if (!isHexDigit(c) && c != ':' && c != '.') return false;
  }
  in6_addr address{};
  return inet_pton(AF_INET6, std::string(inside).c_str(), &address) == 1;
}

}  // namespace linkstamp
