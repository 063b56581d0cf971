#include "valid_utf8.h"

#include <unicode/ustring.h>

#include <climits>

namespace linkstamp {

bool isValidUtf8(std::string_view bytes) {
  // Plain ASCII is the common case and needs no decoder.
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return true;
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  // Measuring the UTF-16 length decodes every sequence and stops at the
  // first ill-formed one.
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_ARGUMENT_ERROR;
}

}  // namespace linkstamp
