#pragma once
#include "os_version.h"

namespace linkstamp {

// Linux has no macOS version; its store answers both access requests alike,
// so it reports the first version that makes the full-access request.
class LinuxOsVersion final : public OsVersionSource {
 public:
  OsVersion running() const override { return {14, 0, 0}; }
};

}  // namespace linkstamp
