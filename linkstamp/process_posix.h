#pragma once
#include "process.h"

namespace linkstamp {

// Standard input, output and error as the process has them.
class PosixProcess final : public Process {
 public:
  std::optional<std::string> readAllInput() override;
  bool writeReply(std::string_view bytes) override;
  [[noreturn]] void fail(ErrorCode code) override;
  [[noreturn]] void end(int status) override;
};

}  // namespace linkstamp
