#pragma once
#include "link.h"

namespace linkstamp {

// RFC 3986 references, parsed by uriparser. The link keeps the text it was
// parsed from as its absolute string.
class LinuxLinkParser final : public LinkParser {
 public:
  std::shared_ptr<const Link> parse(const std::string& text) const override;
};

}  // namespace linkstamp
