#pragma once
#include "text_equality.h"

namespace linkstamp {

// Canonical equivalence through ICU's normalisation.
class IcuTextEquality final : public TextEquality {
 public:
  bool equal(std::string_view a, std::string_view b) const override;
  // The canonical decomposition (NFD) in UTF-8.
  std::string canonicalKey(std::string_view text) const override;
};

}  // namespace linkstamp
