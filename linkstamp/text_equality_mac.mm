#include "link_mac.h"
#include "platform_mac.h"

namespace linkstamp {

bool MacTextEquality::equal(std::string_view a, std::string_view b) const {
  if (a == b) return true;
  NSString* left = toNSString(a);
  NSString* right = toNSString(b);
  if (!left || !right) return false;
  // A non-literal comparison counts canonically equivalent strings as equal.
  return [left compare:right options:0] == NSOrderedSame;
}

}  // namespace linkstamp
