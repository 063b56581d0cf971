#include "link_mac.h"
#include "platform_mac.h"

namespace linkstamp {
namespace {

// Canonical equivalence by its definition: the same canonical
// decomposition. A non-literal compare: is only described as treating
// composed sequences alike; this says exactly what it counts, and so
// answers as the Linux side does.
NSString* decomposed(NSString* text) { return text.decomposedStringWithCanonicalMapping; }

}  // namespace

bool MacTextEquality::equal(std::string_view a, std::string_view b) const {
  if (a == b) return true;
  NSString* left = toNSString(a);
  NSString* right = toNSString(b);
  if (!left || !right) return false;
  // Compared unit for unit.
  return [decomposed(left) isEqualToString:decomposed(right)];
}

std::string MacTextEquality::canonicalKey(std::string_view text) const {
  if (isAsciiText(text)) return std::string(text);
  NSString* string = toNSString(text);
  if (!string) return illFormedTextKey(text);
  // Equal UTF-16 units are equal UTF-8 bytes, so the key agrees with equal.
  return toUtf8(decomposed(string));
}

}  // namespace linkstamp
