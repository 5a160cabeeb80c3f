// exit_status.hpp - the statuses both programs end with: done, or failed after the report
#pragma once

namespace tilegrab {

// The operation finished (or only printed its usage, help or version).
inline constexpr int kSuccessExitStatus = 0;

// A failure, reported on standard error (or lost with it): the status after every failure
// report, and the one a broken internal invariant ends the process with.
inline constexpr int kFailureExitStatus = 101;

}  // namespace tilegrab
