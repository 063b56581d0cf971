#include <vector>

#include "link_mac.h"
#include "platform_mac.h"
#include "uri_reference.h"
#include "utf16.h"

namespace linkstamp {

// Both directions go through the UTF-16 code units themselves. UTF8String
// answers NULL for a string holding an unpaired surrogate, which would turn
// a whole note into nothing; here only that unit becomes U+FFFD.
std::string toUtf8(NSString* text) {
  const NSUInteger length = text.length;
  if (length == 0) return std::string();
  std::vector<unichar> units(length);
  [text getCharacters:units.data() range:NSMakeRange(0, length)];
  return utf8FromUtf16(units);
}

// Foundation's UTF-8 decoding drops a leading byte order mark, so a link or
// a notes line would not be the text the request sent; decoding here keeps
// it. Ill-formed UTF-8 is still no string.
NSString* toNSString(std::string_view text) {
  std::optional<std::vector<std::uint16_t>> units = utf16FromUtf8(text);
  if (!units) return nil;
  return [[NSString alloc] initWithCharacters:units->data() length:units->size()];
}

std::optional<std::string> MacLink::scheme() const {
  NSString* scheme = url_.scheme;
  if (!scheme) return std::nullopt;
  return toUtf8(scheme);
}

std::string MacLink::absoluteString() const {
  NSString* text = url_.absoluteString;
  return text ? toUtf8(text) : std::string();
}

std::shared_ptr<const Link> MacLinkParser::parse(const std::string& text) const {
  // NSURL promises only to refuse what it finds malformed, and what it
  // checks differs by version: before 14 it reads RFC 1738 and 1808, which
  // let through a port with letters, two "@" or brackets in a path, and from
  // 14 on it checks a bracketed host for its characters only ("[::1::2]").
  // The grammar decides here, as on Linux; NSURL then makes the object.
  if (!isUriReference(text)) return nullptr;
  NSString* string = toNSString(text);
  if (!string) return nullptr;
  NSURL* url = nil;
  // Linked against the macOS 14 SDK, plain URLWithString: percent-encodes
  // what RFC 3986 forbids instead of refusing it, so the link would be
  // accepted on 14 and refused on 12 and 13, and the stored text would never
  // again equal the request's link. Without encoding, every version refuses.
  if (@available(macOS 14.0, *)) {
    url = [NSURL URLWithString:string encodingInvalidCharacters:NO];
  } else {
    url = [NSURL URLWithString:string];
  }
  if (!url) return nullptr;
  return std::make_shared<MacLink>(url);
}

}  // namespace linkstamp
