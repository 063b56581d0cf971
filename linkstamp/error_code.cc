/*
 * Maps each ErrorCode to a fixed word, returned as a view of a string literal and so valid for the
 * whole program.
 */
#include "error_code.h"

namespace linkstamp {

std::string_view errorCodeText(ErrorCode code) {
  switch (code) {
    case ErrorCode::kInvalidInput:
      return "invalid_linkstamp_input";
    case ErrorCode::kInvalidLink:
      return "invalid_linkstamp";
    case ErrorCode::kTimeout:
      return "reminders_timeout";
    case ErrorCode::kAccessDenied:
      return "reminders_access_denied";
    case ErrorCode::kReceiptMissing:
      return "reminders_receipt_missing";
    case ErrorCode::kSaveFailed:
      return "reminders_url_save_failed";
  }
  // Reached only by a value outside the enumerators, such as a bad cast.
  return "reminders_url_save_failed";
}

}  // namespace linkstamp
