// run_program.cpp - a program's run: room for the failure report, the body, its exit status
#include "input/run_program.hpp"

#include "common/exit_status.hpp"
#include "common/failure_report.hpp"

namespace tilegrab {

int exit_status_of(const Status& outcome, std::string_view program) {
  return outcome ? kSuccessExitStatus : report_failure(outcome.error(), program);
}

}  // namespace tilegrab
