// failure_report.hpp - the failure report, and the stop for broken internal invariants
//
// A report is two lines on standard error: the program and where in it the failure arose, then the
// message the user acts on; a hint line that names the file concerned may close it. The run then
// ends with kFailureExitStatus.
#pragma once

#include <string_view>

#include "common/failure.hpp"
#include "common/source_location.hpp"

namespace tilegrab {

inline constexpr int kFailureExitStatus = 101;

// The name the first line of a report starts with, for the programs built from this code.
inline constexpr std::string_view kTilegrabProgram = "tilegrab";

// Writes the report of `failure` (nothing when standard error is lost), its first line naming
// `program` ("tilegrab: failed at ..."), and returns kFailureExitStatus, the status the run ends
// with.
int report_failure(const Failure& failure, std::string_view program = kTilegrabProgram);

// For internal invariants that no input reaches: reports `message` (as "tilegrab", the decoder's
// name, whichever program runs it) and ends the process at once. Fuzzing builds abort instead, so
// that the fuzzer keeps the input.
[[noreturn]] void stop_on_internal_error(std::string_view message, SourceLocation where);

// Stops with `message` when `condition` is false.
inline void check_invariant(bool condition, std::string_view message,
                            SourceLocation where = SourceLocation::current()) {
  if (!condition) {
    stop_on_internal_error(message, where);
  }
}

}  // namespace tilegrab
