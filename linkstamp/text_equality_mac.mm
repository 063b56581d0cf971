#include "link_mac.h"
#include "platform_mac.h"

namespace linkstamp {

bool MacTextEquality::equal(std::string_view a, std::string_view b) const {
  if (a == b) return true;
  NSString* left = toNSString(a);
  NSString* right = toNSString(b);
  if (!left || !right) return false;
  // Canonical equivalence by its definition: the same canonical
  // decomposition, compared unit for unit. A non-literal compare: is only
  // described as treating composed sequences alike; this says exactly what
  // it counts, and so answers as the Linux side does.
  return [left.decomposedStringWithCanonicalMapping isEqualToString:right.decomposedStringWithCanonicalMapping];
}

}  // namespace linkstamp
