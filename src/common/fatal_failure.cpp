// fatal_failure.cpp - writes the failure report and ends the process
#include "common/fatal_failure.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tilegrab {
namespace {

// The report is built whole and written with one system call, so it cannot interleave with
// anything else and does not depend on the state of any stdio buffer.
void write_to_stderr(const std::string& text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, next, left);
    if (written <= 0) {
      return;  // Nowhere left to report to; the exit status still tells.
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

std::string location_line(const std::source_location& where) {
  return "tilegrab: failed at " + std::string(where.file_name()) + ":" +
         std::to_string(where.line()) + "\n";
}

}  // namespace

void fatal_failure(std::string_view message, std::source_location where) {
  std::string report = location_line(where);
  report.append(message);
  report.push_back('\n');
  write_to_stderr(report);
  std::_Exit(kFailureExitStatus);
}

void fatal_inequality(std::string_view what, std::uint64_t actual, std::uint64_t expected,
                      std::source_location where) {
  std::string report = location_line(where);
  report += "check failed: ";
  report.append(what);
  report +=
      "\n  actual: " + std::to_string(actual) + "\n  expected: " + std::to_string(expected) + "\n";
  write_to_stderr(report);
  std::_Exit(kFailureExitStatus);
}

}  // namespace tilegrab
