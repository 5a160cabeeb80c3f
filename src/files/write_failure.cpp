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
  if (error == kNoByteWritten) {
    return failed(Failure(step, "the file accepted no more bytes", where));
  }
  return failed(Failure(step, os_error_text(error), where).with_system_error(error));
}

}  // namespace tilegrab
