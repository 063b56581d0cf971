#pragma once
// The only words a failed run ever prints.
#include <string_view>

namespace linkstamp {

enum class ErrorCode {
  kInvalidInput,
  kInvalidLink,
  kTimeout,
  kAccessDenied,
  kReceiptMissing,
  kSaveFailed,
};

std::string_view errorCodeText(ErrorCode code);

}  // namespace linkstamp
