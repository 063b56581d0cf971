#include "valid_utf8.h"

#include <unicode/ustring.h>

#include <climits>

namespace linkstamp {
namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// How many bytes a character with this first byte takes; 1 for a byte that
// starts none, which the decoder then refuses.
std::size_t sequenceLength(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0xC0 && u <= 0xDF) return 2;
  if (u >= 0xE0 && u <= 0xEF) return 3;
  if (u >= 0xF0 && u <= 0xF7) return 4;
  return 1;
}

// How many bytes at the end of piece start a character that it cuts short.
std::size_t cutShort(std::string_view piece) {
  for (std::size_t k = 1; k <= 3 && k <= piece.size(); ++k) {
    const char c = piece[piece.size() - k];
    if (!isContinuation(c)) return sequenceLength(c) > k ? k : 0;
  }
  return 0;
}

}  // namespace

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

void Utf8Pieces::add(std::string_view piece) {
  if (!valid_) return;
  if (!pending_.empty()) {
    const std::size_t length = sequenceLength(pending_[0]);
    while (pending_.size() < length && !piece.empty() && isContinuation(piece[0])) {
      pending_ += piece[0];
      piece.remove_prefix(1);
    }
    if (pending_.size() < length) {
      // Still short: either the next piece completes it, or a byte that
      // cannot continue it follows.
      valid_ = piece.empty();
      return;
    }
    valid_ = isValidUtf8(pending_);
    pending_.clear();
    if (!valid_) return;
  }
  const std::size_t cut = cutShort(piece);
  valid_ = isValidUtf8(piece.substr(0, piece.size() - cut));
  pending_.assign(piece.substr(piece.size() - cut));
}

}  // namespace linkstamp
