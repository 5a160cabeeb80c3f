// failure_report.cpp - the failure report, and the stop for broken internal invariants
#include "common/failure_report.hpp"

#include <array>
#include <charconv>
#include <cstdlib>

#include "common/standard_error.hpp"

namespace tilegrab {
namespace {

thread_local bool internal_errors_handed_back = false;

// Writes the report without allocating, so that it can follow an allocation failure. A report
// that cannot be written is given up on: the exit status still tells.
void write_report(std::string_view program, std::string_view step, std::string_view description,
                  std::string_view hint, const SourceLocation& where) {
  std::array<char, 24> line_digits{};
  const auto [end, error] = std::to_chars(line_digits.begin(), line_digits.end(), where.line());
  const std::string_view line(line_digits.data(),
                              static_cast<std::size_t>(end - line_digits.data()));
  const std::string_view separator = !step.empty() && !description.empty() ? ": " : "";
  const std::string_view hint_end = hint.empty() ? "" : "\n";
  write_report_to_standard_error({program, ": failed at ", where.file_name(), ":", line, "\n", step,
                                  separator, description, "\n", hint, hint_end});
}

}  // namespace

int report_failure(const Failure& failure, std::string_view program) {
  if (failure.can_be_reported()) {
    write_report(program, failure.step(), failure.description(), failure.hint(), failure.where());
  }
  return kFailureExitStatus;
}

InternalErrorsHandedBack::InternalErrorsHandedBack()
    : handed_back_before_(internal_errors_handed_back) {
  internal_errors_handed_back = true;
}

InternalErrorsHandedBack::~InternalErrorsHandedBack() {
  internal_errors_handed_back = handed_back_before_;
}

void stop_on_internal_error(std::string_view message, SourceLocation where) {
  if (internal_errors_handed_back) {
    throw InternalError{std::string(message), where};
  }
  write_report(kTilegrabProgram, {}, message, {}, where);
#if defined(TILEGRAB_ABORT_ON_INTERNAL_ERROR)
  std::abort();
#else
  std::_Exit(kFailureExitStatus);
#endif
}

}  // namespace tilegrab
