#pragma once
#include <compare>

namespace linkstamp {

struct OsVersion {
  long major = 0;
  long minor = 0;
  long patch = 0;
  auto operator<=>(const OsVersion&) const = default;
};

class OsVersionSource {
 public:
  virtual ~OsVersionSource() = default;
  virtual OsVersion running() const = 0;
};

}  // namespace linkstamp
