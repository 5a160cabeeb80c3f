// run_program.cpp - a program's run: room for the failure report, the body, its exit status
#include "input/run_program.hpp"

#include "common/exit_status.hpp"
#include "common/failure_report.hpp"
#include "common/interrupt_signals.hpp"

namespace tilegrab {

int exit_status_of(const Status& outcome, std::string_view program) {
  return outcome ? kSuccessExitStatus : report_failure(outcome.error(), program);
}

int finish_run(const Status& outcome, std::string_view program) {
  const int status = exit_status_of(outcome, program);
  if (const int signal = interrupting_signal(); signal != 0) {
    end_by_signal(signal);
  }
  return status;
}

}  // namespace tilegrab
