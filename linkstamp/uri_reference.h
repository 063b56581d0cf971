#pragma once
// RFC 3986's grammar of a URI reference, checked on the text exactly as
// written: nothing is decoded, encoded or repaired. The Mac parser holds a
// link to it before NSURL sees the link, since NSURL's own checks differ by
// macOS version (RFC 1738 and 1808 before 14) and would take links the
// Linux parser refuses: a port with letters, two "@", brackets in a path.
#include <string_view>

namespace linkstamp {

// Whether the text is a URI (with a scheme) or a relative reference. The
// empty text is one (an empty relative path).
bool isUriReference(std::string_view text);

}  // namespace linkstamp
