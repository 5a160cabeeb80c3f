// run_program.hpp - a program's run: room for the failure report, the body, its exit status
//
// The one place where either program turns a failure into its report and its status.
#pragma once

#include <string_view>
#include <utility>

#include "common/failure_reserve.hpp"
#include "common/out_of_memory.hpp"
#include "common/result.hpp"
#include "common/source_location.hpp"

namespace tilegrab {

// The step an allocation that fails in the body and names no step of its own reports.
inline constexpr StepName kRunStep = "run";

// kSuccessExitStatus when `outcome` succeeded; otherwise the report of its failure, its first
// line naming `program`, and kFailureExitStatus. Unless a caught signal has arrived: the process
// then ends by that signal, after the report of the failure it caused (an interrupted run), or
// without one when the signal came once the work was done (its outputs are finished and stay). From
// here on a signal that comes ends the process by that signal (end_run).
int finish_run(const Status& outcome, std::string_view program);

// `status`, for main to return, once the signals have had their last look
// (stop_catching_interrupt_signals): a signal that arrived ends the process now, and one that
// comes while it ends ends it by that signal. Every way out of main passes here or finish_run.
int end_run(int status);

// Reserves the memory that failure reports need (reserve_memory_for_failures), then runs `body`
// (returning a Status) inside with_memory_of(kRunStep), so that every failure, running out of
// memory included, becomes one report naming `program`. Returns the exit status: 0, or 101 after
// the report; an interrupted run ends by its signal instead (finish_run). An allocation failure
// that reaches this level is reported at `where`, the caller.
template <typename Body>
int run_program(std::string_view program, Body&& body,
                SourceLocation where = SourceLocation::current()) {
  Status outcome = reserve_memory_for_failures();
  if (outcome) {
    outcome = with_memory_of(kRunStep, std::forward<Body>(body), where);
  }
  return finish_run(outcome, program);
}

}  // namespace tilegrab
