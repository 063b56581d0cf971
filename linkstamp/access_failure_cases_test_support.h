#pragma once
// The two ways access can fail a run of many requests, for every mode that
// asks for it: the user refuses, or the question is never answered within
// its limit. Either ends the run with its code before any line.
#include "error_code.h"
#include "fake_platform.h"

namespace linkstamp::testing {

struct AccessFailureCase {
  bool grant;
  Answer answer;
  ErrorCode code;
};

inline constexpr AccessFailureCase kAccessFailureCases[] = {
    {false, Answer::kNow, ErrorCode::kAccessDenied},
    {true, Answer::kNever, ErrorCode::kTimeout},
};

}  // namespace linkstamp::testing
