// failure_report.hpp - the failure report, and the stop for broken internal invariants
//
// A report is two lines on standard error: the program and where in it the failure arose, then the
// message the user acts on; a hint line that names the file concerned may close it. The run then
// ends with kFailureExitStatus.
#pragma once

#include <string>
#include <string_view>

#include "common/exit_status.hpp"
#include "common/failure.hpp"
#include "common/source_location.hpp"

namespace tilegrab {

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

// An internal error met on a thread that hands its failures back: stop_on_internal_error throws
// it there instead of ending the process, so that the thread that reports failures can end it
// once the work before the failing step is done, as it would have been on one thread.
struct InternalError {
  std::string message;
  SourceLocation where;
};

// While one lives on a thread, stop_on_internal_error on that thread throws InternalError.
class InternalErrorsHandedBack {
 public:
  InternalErrorsHandedBack();
  ~InternalErrorsHandedBack();
  InternalErrorsHandedBack(const InternalErrorsHandedBack&) = delete;
  InternalErrorsHandedBack& operator=(const InternalErrorsHandedBack&) = delete;

 private:
  bool handed_back_before_;
};

// Stops with `message` when `condition` is false.
inline void check_invariant(bool condition, std::string_view message,
                            SourceLocation where = SourceLocation::current()) {
  if (!condition) {
    stop_on_internal_error(message, where);
  }
}

}  // namespace tilegrab
