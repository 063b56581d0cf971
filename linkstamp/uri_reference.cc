#include "uri_reference.h"

#include "ip_literal.h"

namespace linkstamp {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Every character is unreserved, a sub-delim, one of `extra`, or the start
// of a percent-encoded octet (a "%" and two hex digits).
bool onlyAllowed(std::string_view text, std::string_view extra) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '%') {
      if (at + 2 >= text.size() || !isHexDigit(text[at + 1]) || !isHexDigit(text[at + 2])) return false;
      at += 2;
      continue;
    }
    if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool isScheme(std::string_view text) {
  if (text.empty() || !isAlpha(text.front())) return false;
  for (char c : text) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// authority = [ userinfo "@" ] host [ ":" port ]
bool isAuthority(std::string_view authority) {
  const std::size_t at = authority.find('@');
  if (at != std::string_view::npos) {
    if (!onlyAllowed(authority.substr(0, at), ":")) return false;
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos || !isIpLiteral(authority.substr(1, close - 1))) return false;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return false;
    if (!after.empty()) port = after.substr(1);
  } else {
    // A reg-name (an IPv4 address is one too) holds no ":", so the first
    // one starts the port.
    const std::size_t colon = authority.find(':');
    if (!onlyAllowed(authority.substr(0, colon), "")) return false;
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  for (char c : port) {
    if (!isDigit(c)) return false;
  }
  return true;
}

}  // namespace

bool isUriReference(std::string_view text) {
  // The fragment runs from the first "#" to the end; the query from the
  // first "?" before it.
  const std::size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    if (!onlyAllowed(text.substr(hash + 1), ":@/?")) return false;
    text = text.substr(0, hash);
  }
  const std::size_t question = text.find('?');
  if (question != std::string_view::npos) {
    if (!onlyAllowed(text.substr(question + 1), ":@/?")) return false;
    text = text.substr(0, question);
  }
  // A ":" before any "/" ends a scheme: a relative reference's first
  // segment may hold none (path-noscheme).
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos && colon < text.find('/')) {
    if (!isScheme(text.substr(0, colon))) return false;
    text.remove_prefix(colon + 1);
  }
  if (text.substr(0, 2) == "//") {
    text.remove_prefix(2);
    const std::size_t slash = text.find('/');
    if (!isAuthority(text.substr(0, slash))) return false;
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  }
  // What is left is a path of segments of pchars; "//" cannot start it
  // here, since that began the authority above.
  return onlyAllowed(text, ":@/");
}

}  // namespace linkstamp
