// run_binary.hpp - runs the built tilegrab binaries and captures what a user sees
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tilegrab::testing {

struct RunResult {
  int exit_status = -1;  // -1 when the process did not exit normally
  int signal = 0;        // the signal that ended it, if one did
  std::string stderr_text;
  std::string stdout_text;
};

// Runs the tilegrab binary with `arguments` (raw bytes, after the program path) in
// `working_directory` (the current one when empty), with no standard input.
RunResult run_tilegrab(const std::vector<std::string>& arguments,
                       const std::string& working_directory = "");

// Runs `program` (a path, or a name looked up on PATH) in the same way.
RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& working_directory = "");

// Starts `program` with `arguments` (argv[1] on) and returns at once with its process id, for a
// test that acts on it while it runs: no standard input, standard error into the file
// `stderr_path`, in `working_directory` (the current one when empty), and the descriptors
// `closed` closed in the child. Throws std::runtime_error when it cannot start.
pid_t start_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& stderr_path, const std::string& working_directory = "",
                    const std::vector<int>& closed = {});

// Runs the tilegrab-video binary in the same way.
RunResult run_tilegrab_video(const std::vector<std::string>& arguments,
                             const std::string& working_directory = "");

// Runs `script` with /bin/sh in `working_directory`, with no standard input and the path of the
// tilegrab binary in $TILEGRAB (and tilegrab-video's in $TILEGRAB_VIDEO), for cases that need a
// resource limit or a redirection
// ("ulimit -f 1; exec \"$TILEGRAB\" in.cdg out.png 4"). The script's own output is captured.
RunResult run_shell_script(const std::string& script, const std::string& working_directory);

// The paths of the binaries the tests run.
std::string tilegrab_binary();
std::string tilegrab_video_binary();

// The last line of a failure report's message, the one the user acts on: the last non-empty line,
// or the one before it where the report closes with a hint line.
std::string message_line(const std::string& stderr_text);

// The hint line that closes a failure report and names the file concerned ("input: ...",
// "output: ...", "audio: ..."), or "" when the report has none.
std::string hint_line(const std::string& stderr_text);

}  // namespace tilegrab::testing
