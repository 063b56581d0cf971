#include "text_equality_linux.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <optional>
#include <vector>

namespace linkstamp {
namespace {

// None for ill-formed UTF-8: two different broken texts must not become
// equal by both turning into replacement characters.
std::optional<icu::UnicodeString> decode(std::string_view s) {
  std::vector<UChar> units(s.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, s.data(), static_cast<int32_t>(s.size()),
                &status);
  if (U_FAILURE(status)) return std::nullopt;
  return icu::UnicodeString(units.data(), length);
}

// The canonical decomposition; none for ill-formed UTF-8.
std::optional<icu::UnicodeString> decomposed(std::string_view s) {
  auto text = decode(s);
  if (!text) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString result = nfd->normalize(*text, status);
  if (U_FAILURE(status)) return std::nullopt;
  return result;
}

}  // namespace

bool IcuTextEquality::equal(std::string_view a, std::string_view b) const {
  if (a == b) return true;
  // Two different ASCII texts are never canonically equivalent; this keeps a
  // search over many reminders away from the normaliser.
  if (isAsciiText(a) && isAsciiText(b)) return false;
  auto left = decomposed(a);
  auto right = decomposed(b);
  return left && right && *left == *right;
}

std::string IcuTextEquality::canonicalKey(std::string_view text) const {
  if (isAsciiText(text)) return std::string(text);
  auto nfd = decomposed(text);
  if (!nfd) return illFormedTextKey(text);
  std::string key;
  nfd->toUTF8String(key);
  return key;
}

}  // namespace linkstamp
