#import <Foundation/Foundation.h>

#include "platform_mac.h"

namespace linkstamp {

OsVersion MacOsVersion::running() const {
  NSOperatingSystemVersion version = [NSProcessInfo processInfo].operatingSystemVersion;
  return {version.majorVersion, version.minorVersion, version.patchVersion};
}

}  // namespace linkstamp
