#pragma once
// The program's standard streams and its way out.
#include <optional>
#include <string>
#include <string_view>

#include "error_code.h"

namespace linkstamp {

class Process {
 public:
  virtual ~Process() = default;
  // Everything up to the end of standard input; none when it cannot be read.
  virtual std::optional<std::string> readAllInput() = 0;
  // The reply's bytes on standard output, no newline. False when they could
  // not be written. Taken over, so that a write left to another thread
  // needs no copy of a reply that may be long.
  virtual bool writeReply(std::string bytes) = 0;
  // The code's bytes on standard error in one write, then exit status 1 at
  // once: nothing the run holds is saved or cleaned up first.
  [[noreturn]] virtual void fail(ErrorCode code) = 0;
  // Exit status at once, as fail ends a run, once everything is written:
  // nothing the run holds is torn down, so an answer that a wait gave up on
  // can neither hold up the exit nor arrive in freed state.
  [[noreturn]] virtual void end(int status) = 0;
};

}  // namespace linkstamp
