#pragma once
#include "text_equality.h"

namespace linkstamp {

// Canonical equivalence through ICU's normalisation.
class IcuTextEquality final : public TextEquality {
 public:
  bool equal(std::string_view a, std::string_view b) const override;
};

}  // namespace linkstamp
