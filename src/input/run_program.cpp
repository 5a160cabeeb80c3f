// run_program.cpp - a program's run: room for the failure report, the body, its exit status
#include "input/run_program.hpp"

#include "common/exit_status.hpp"
#include "common/failure_report.hpp"
#include "common/interrupt_signals.hpp"

namespace tilegrab {

int finish_run(const Status& outcome, std::string_view program) {
  return end_run(outcome ? kSuccessExitStatus : report_failure(outcome.error(), program));
}

int end_run(int status) {
  stop_catching_interrupt_signals();
  return status;
}

}  // namespace tilegrab
