#pragma once
#include <string_view>

namespace linkstamp {

// Whole-string equality of UTF-8 texts in which canonically equivalent
// strings count as equal: no case folding, no trimming.
class TextEquality {
 public:
  virtual ~TextEquality() = default;
  virtual bool equal(std::string_view a, std::string_view b) const = 0;
};

}  // namespace linkstamp
