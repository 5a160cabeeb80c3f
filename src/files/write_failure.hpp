// write_failure.hpp - the failure of a write into an output file, worded once
#pragma once

#include "common/result.hpp"

namespace tilegrab {

// The failure of a write in `step` for which write_all (common/write_all.hpp) returned `error`:
// the interruption when a signal stopped it, else the step with the system's description, or
// "the file accepted no more bytes" for a write that took none.
Status write_failure(int error, StepName step, SourceLocation where = SourceLocation::current());

}  // namespace tilegrab
