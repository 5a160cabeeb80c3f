// write_failure.cpp - the failure of a write into an output file, worded once
#include "files/write_failure.hpp"

#include <cerrno>

#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/write_all.hpp"

namespace tilegrab {

Status write_failure(int error, StepName step, SourceLocation where) {
  if (Status interrupted = check_interrupted(where); error == EINTR && !interrupted) {
    return interrupted;
  }
  return failed(Failure(
      step, error == kNoByteWritten ? "the file accepted no more bytes" : os_error_text(error),
      where));
}

}  // namespace tilegrab
