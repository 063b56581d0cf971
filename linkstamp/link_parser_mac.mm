#include "link_mac.h"
#include "platform_mac.h"

namespace linkstamp {

std::string toUtf8(NSString* text) {
  const char* bytes = text.UTF8String;
  return bytes ? std::string(bytes, [text lengthOfBytesUsingEncoding:NSUTF8StringEncoding]) : std::string();
}

NSString* toNSString(std::string_view text) {
  return [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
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
