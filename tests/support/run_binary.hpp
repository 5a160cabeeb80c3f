// run_binary.hpp - runs the built tilegrab binary and captures what a user sees
#pragma once

#include <string>
#include <vector>

namespace tilegrab::testing {

struct RunResult {
  int exit_status = -1;  // -1 when the process did not exit normally (a signal)
  std::string stderr_text;
  std::string stdout_text;
};

// Runs the tilegrab binary with `arguments` (raw bytes, after the program path) in
// `working_directory` (the current one when empty), with no standard input.
RunResult run_tilegrab(const std::vector<std::string>& arguments,
                       const std::string& working_directory = "");

// The last non-empty line of a failure report: the message the user acts on.
std::string message_line(const std::string& stderr_text);

}  // namespace tilegrab::testing
