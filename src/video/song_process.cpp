// song_process.cpp - one song's video made by a run of this program of its own
#include "video/song_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "common/exit_status.hpp"
#include "common/os_error.hpp"

// Spawns a child with its standard error redirected into an anonymous memory file, then turns the
// child's wait status and that file's text into a result. The SongProcess object owns both the
// child's id and the file's descriptor from start to destruction. The caller does the waiting: it
// passes the status waitpid gave to ended(), which reads the report back and gives up the id.
extern char** environ;

namespace tilegrab {
namespace {

constexpr StepName kStartStep = "start song's run";
// What a run's standard error is read up to: far more than any report.
constexpr std::size_t kLargestReport = 64 * 1024;
constexpr std::size_t kLargestPath = 4096;

// Signals without an abbreviation, such as the real-time ones, come out by number: 9 gives
// "SIGKILL", 40 gives "SIG40".
std::string signal_name(int signal) {
  const char* name = ::sigabbrev_np(signal);
  return std::string("SIG") + (name != nullptr ? name : std::to_string(signal).c_str());
}

// posix_spawn's file actions, destroyed however the start ends.
class FileActions {
 public:
  FileActions() { ready_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() {
    if (ready_) {
      ::posix_spawn_file_actions_destroy(&actions_);
    }
  }
  bool ready() const { return ready_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ready_ = false;
};

}  // namespace

Result<std::string> running_program() {
  std::array<char, kLargestPath> path{};
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without an error and adds no terminator, so a completely filled
  // buffer counts as too long: 4095 bytes is the longest path accepted.
  if (length < 0 || static_cast<std::size_t>(length) >= path.size()) {
    return failed(Failure("find program", os_error_text(length < 0 ? errno : ENAMETOOLONG)));
  }
  return std::string(path.data(), static_cast<std::size_t>(length));
}

Result<SongProcess> SongProcess::start(const std::string& program,
                                       const std::vector<std::string>& arguments) {
  const int report = ::memfd_create("song-report", MFD_CLOEXEC);
  if (report < 0) {
    return failed(Failure(kStartStep, os_error_text(errno)));
  }
  // Owns the descriptor from here on, so each early return below closes it; with an id of -1 the
  // destructor signals and waits for nothing.
  SongProcess process(-1, report);
  FileActions actions;
  if (!actions.ready() ||
      ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
          0 ||
      ::posix_spawn_file_actions_adddup2(actions.get(), report, STDERR_FILENO) != 0) {
    return failed(Failure::out_of_memory(kStartStep));
  }
  std::vector<char*> argv;
  // Two more than the arguments: the program's name in front and the null pointer that ends the
  // list.
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>("tilegrab-video"));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  pid_t id = -1;
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (const int error =
          ::posix_spawn(&id, program.c_str(), actions.get(), nullptr, argv.data(), environ);
      error != 0) {
    return failed(Failure(kStartStep, os_error_text(error)));
  }
  process.id_ = id;
  return process;
}

SongProcess::SongProcess(SongProcess&& other) noexcept
    : id_(std::exchange(other.id_, -1)), report_(std::exchange(other.report_, -1)) {}

SongProcess::~SongProcess() {
  // The guard matters: kill with an id of -1 would signal every process this one may signal.
  if (id_ > 0) {
    (void)::kill(id_, SIGTERM);
    int status = 0;
    while (::waitpid(id_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (report_ >= 0) {
    ::close(report_);
  }
}

void SongProcess::signal(int signal) const {
  if (id_ > 0) {
    (void)::kill(id_, signal);
  }
}

// The child's descriptor shares its file offset with this one, and its writes move that offset on,
// so pread names its own positions from 0. Text past the first 65536 bytes is left out.
std::string SongProcess::take_report() const {
  std::string text(kLargestReport, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t got =
        ::pread(report_, text.data() + length, text.size() - length, static_cast<off_t>(length));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    length += static_cast<std::size_t>(got);
  }
  text.resize(length);
  return text;
}

SongEnd SongProcess::ended(int wait_status, int interrupting_signal) {
  // The child has already been waited for, so the system may reuse its id; forgetting it keeps
  // signal() and the destructor off an unrelated process.
  id_ = -1;
  SongEnd end{SongEnd::Kind::Failed, take_report(), {}};
  if (WIFEXITED(wait_status)) {
    const int status = WEXITSTATUS(wait_status);
    if (status == kSuccessExitStatus) {
      end.kind = SongEnd::Kind::Made;
    } else if (status != kFailureExitStatus || end.report.empty()) {
      end.report +=
          "tilegrab-video: the song's run ended with status " + std::to_string(status) + "\n";
    }
  } else if (WIFSIGNALED(wait_status)) {
    const int signal = WTERMSIG(wait_status);
    if (signal == interrupting_signal) {
      end.kind = SongEnd::Kind::Interrupted;
    } else {
      end.ending = "the song's run ended by " + signal_name(signal);
    }
  }
  return end;
}

}  // namespace tilegrab
