#pragma once
// Objective-C++ only: the NSURL behind a link that MacLinkParser made.
#import <Foundation/Foundation.h>

#include "link.h"

namespace linkstamp {

class MacLink final : public Link {
 public:
  explicit MacLink(NSURL* url) : url_(url) {}
  std::optional<std::string> scheme() const override;
  std::string absoluteString() const override;
  NSURL* url() const { return url_; }

 private:
  NSURL* url_;
};

// Texts cross between the core and Foundation as UTF-8.
std::string toUtf8(NSString* text);
NSString* toNSString(std::string_view text);

}  // namespace linkstamp
