// run_binary.cpp - runs the built tilegrab binaries and captures what a user sees
#include "support/run_binary.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

// Starts programs with posix_spawn and hands back what they left behind. The blocking run
// functions all go through run_captured, which sends both output streams to files in a temporary
// folder, waits for the child and only then reads the files with slurp. start_program sets up its
// own redirections and returns the process id without waiting, so reaping the child is left to the
// caller. message_line and hint_line work on captured error text and share lines_of and is_hint,
// so they agree on which line is a closing hint.
std::string slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// The words of a command line and the argv that posix_spawn takes, pointing into them.
class ArgumentVector {
 public:
  // All words are stored before any pointer is taken: a later insertion could reallocate words_,
  // and short strings keep their characters inside the object, so earlier pointers would dangle.
  ArgumentVector(const std::string& program, const std::vector<std::string>& arguments)
      : words_{program} {
    words_.insert(words_.end(), arguments.begin(), arguments.end());
    for (std::string& word : words_) {
      pointers_.push_back(word.data());
    }
    // argv carries no count, so the null pointer marks its end.
    pointers_.push_back(nullptr);
  }
  // A copy would hold pointers into the words of the original object.
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// Runs `program` with `arguments` (argv[1] on) in `working_directory`, capturing its output.
RunResult run_captured(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& working_directory, char** environment) {
  // Must outlive the slurp calls below, because its destructor deletes both captured files; that
  // also cleans up when the spawn fails and this function throws.
  const TempDir capture;
  const std::string out_path = capture.path() + "/stdout";
  const std::string err_path = capture.path() + "/stderr";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The change of folder happens in the child, so the test process keeps its own working
  // directory.
  if (!working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
  }

  ArgumentVector argv(program, arguments);
  pid_t child = 0;
  // The spawn functions return the error number instead of setting errno. The actions are
  // destroyed before it is checked, so the throwing path releases them too.
  const int spawn_error =
      posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.argv(), environment);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0) {
    throw std::runtime_error("cannot start " + program);
  }
  int wait_status = 0;
  // An interrupting signal handler makes waitpid return -1 with the child still unreaped, so the
  // call is repeated; wait_status means something only once it succeeds.
  while (waitpid(child, &wait_status, 0) < 0) {
  }

  RunResult result;
  // A child that calls exit(3) gives exit_status 3 and signal 0; one killed by signal 9 gives
  // exit_status -1 and signal 9.
  result.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  result.stdout_text = slurp(out_path);
  result.stderr_text = slurp(err_path);
  return result;
}

}  // namespace

std::string tilegrab_binary() {
  return TILEGRAB_BINARY;
}

std::string tilegrab_video_binary() {
  return TILEGRAB_VIDEO_BINARY;
}

RunResult run_tilegrab(const std::vector<std::string>& arguments,
                       const std::string& working_directory) {
  return run_captured(tilegrab_binary(), arguments, working_directory, environ);
}

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& working_directory) {
  return run_captured(program, arguments, working_directory, environ);
}

// Unlike run_captured, this uses posix_spawn, which does not search PATH, and leaves standard
// output shared with the test process.
pid_t start_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& stderr_path, const std::string& working_directory,
                    const std::vector<int>& closed) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Actions run in the order they were added, so listing 0 or 2 here closes the stream that was
  // just redirected.
  for (const int descriptor : closed) {
    posix_spawn_file_actions_addclose(&actions, descriptor);
  }
  if (!working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
  }
  ArgumentVector argv(program, arguments);
  pid_t child = 0;
  const int spawn_error =
      posix_spawn(&child, program.c_str(), &actions, nullptr, argv.argv(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0) {
    throw std::runtime_error("cannot start " + program);
  }
  return child;
}

RunResult run_tilegrab_video(const std::vector<std::string>& arguments,
                             const std::string& working_directory) {
  return run_captured(tilegrab_video_binary(), arguments, working_directory, environ);
}

RunResult run_shell_script(const std::string& script, const std::string& working_directory) {
  std::vector<std::string> variables{"TILEGRAB=" + tilegrab_binary(),
                                     "TILEGRAB_VIDEO=" + tilegrab_video_binary()};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    variables.emplace_back(*variable);
  }
  // Pointers are collected only after `variables` has stopped growing, and both vectors live until
  // run_captured returns.
  std::vector<char*> environment;
  for (std::string& variable : variables) {
    environment.push_back(variable.data());
  }
  environment.push_back(nullptr);
  return run_captured("/bin/sh", {"-c", script}, working_directory, environment.data());
}

namespace {

// The non-empty lines of `text`.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a further newline, find gives npos and min turns it into the text's end. For
    // "a\n\nb" the ends are 1, 2 and 4: "a" is kept, the empty line at 2 is skipped, and "b" is
    // kept.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) {
      lines.push_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return lines;
}

bool is_hint(const std::string& line) {
  return line.starts_with("input: ") || line.starts_with("output: ") || line.starts_with("audio: ");
}

}  // namespace

// A lone line counts as the message even if it starts like a hint. For "bad size\ninput: a.cdg\n"
// the hint is dropped and "bad size" is returned.
std::string message_line(const std::string& stderr_text) {
  std::vector<std::string> lines = lines_of(stderr_text);
  if (lines.size() > 1 && is_hint(lines.back())) {
    lines.pop_back();
  }
  return lines.empty() ? "" : lines.back();
}

// Uses the same two conditions as message_line, so one line is not reported as both message and
// hint.
std::string hint_line(const std::string& stderr_text) {
  const std::vector<std::string> lines = lines_of(stderr_text);
  return lines.size() > 1 && is_hint(lines.back()) ? lines.back() : "";
}

}  // namespace tilegrab::testing
