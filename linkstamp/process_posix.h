#pragma once
#include "bounded_writer_posix.h"
#include "process.h"

namespace linkstamp {

// Standard input, output and error as the process has them. A reply its
// reader does not take within replyLimit counts as not written.
class PosixProcess final : public Process {
 public:
  explicit PosixProcess(Seconds replyLimit = kReplyWaitLimit, WriteCall write = ::write);
  std::optional<std::string> readAllInput() override;
  bool writeReply(std::string bytes) override;
  [[noreturn]] void fail(ErrorCode code) override;
  [[noreturn]] void end(int status) override;

 private:
  BoundedWriter output_;
};

}  // namespace linkstamp
