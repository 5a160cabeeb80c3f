// song_process.cpp - one song's video made by a run of this program of its own
#include "library/song_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "common/os_error.hpp"
#include "common/scoped_descriptor.hpp"
#include "library/program_name.hpp"

extern char** environ;

namespace tilegrab {
namespace {

constexpr StepName kStartStep = "start song's run";
// What a run's standard error is read up to: far more than any report; and its record.
constexpr std::size_t kLargestReport = 64 * 1024;
constexpr std::size_t kLargestRecord = 64 * 1024;
constexpr std::size_t kLargestPath = 4096;
// What the child ends with where it never becomes the song's run; the parent hears why first.
constexpr int kNotStartedStatus = 127;

// What the child needs between fork and exec, all of it ready before the fork: it may then
// only make calls that are async-signal-safe.
struct ChildSetup {
  const char* program;
  char* const* argv;
  pid_t parent;
  int death_signal;  // what the kernel sends the child when the parent dies
  int null_device;
  int report;
  int outcome;
  int start_error;  // the write end of a pipe that tells the parent why the start failed
};

// The signal that ends a song's run when the folder run dies: SIGTERM, on which it removes its
// temporary file, unless the folder run was started with SIGTERM ignored, as its songs' runs are
// then too; SIGKILL then.
int death_signal() {
  struct sigaction current {};
  return ::sigaction(SIGTERM, nullptr, &current) == 0 && current.sa_handler == SIG_IGN ? SIGKILL
                                                                                       : SIGTERM;
}

// Makes `from` the descriptor `to` in the program the child becomes.
bool place(int from, int to) {
  if (from == to) {
    return ::fcntl(to, F_SETFD, 0) == 0;
  }
  return ::dup2(from, to) == to;
}

[[noreturn]] void fail_start(const ChildSetup& setup) {
  const int error = errno;
  (void)!::write(setup.start_error, &error, sizeof error);
  ::_exit(kNotStartedStatus);
}

[[noreturn]] void become_song_run(const ChildSetup& setup) {
  // Until the exec, the child has the parent's handler, which would take the signal of the
  // parent's death for an interruption to look at later; the default action ends the child.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  if ((setup.death_signal == SIGTERM && ::sigaction(SIGTERM, &default_action, nullptr) != 0) ||
      ::prctl(PR_SET_PDEATHSIG, setup.death_signal) != 0) {
    fail_start(setup);
  }
  // Looked at once the signal is set, so that a parent that dies at any moment is seen: before,
  // as one that is no longer this process's parent (nobody waits for this song then); after, by
  // the signal.
  if (::getppid() != setup.parent) {
    ::_exit(kNotStartedStatus);
  }
  if (place(setup.null_device, STDIN_FILENO) && place(setup.report, STDERR_FILENO) &&
      place(setup.outcome, kOutcomeDescriptor)) {
    ::execve(setup.program, setup.argv, environ);
  }
  fail_start(setup);
}

// The errno value a child sent before it ended without becoming the song's run, or 0 once its
// exec has closed the pipe.
int start_error_of(int pipe_end) {
  int error = 0;
  while (true) {
    const ssize_t got = ::read(pipe_end, &error, sizeof error);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
  }
}

std::string read_kept(int descriptor, std::size_t largest) {
  std::string text(largest, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t got =
        ::pread(descriptor, text.data() + length, text.size() - length, static_cast<off_t>(length));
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

void wait_for(pid_t id) {
  int status = 0;
  while (::waitpid(id, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Result<std::string> running_program() {
  std::array<char, kLargestPath> path{};
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length < 0 || static_cast<std::size_t>(length) >= path.size()) {
    return failed(Failure("find program", os_error_text(length < 0 ? errno : ENAMETOOLONG)));
  }
  return std::string(path.data(), static_cast<std::size_t>(length));
}

Result<SongProcess> SongProcess::start(const std::string& program,
                                       const std::vector<std::string>& arguments) {
  ScopedDescriptor report(::memfd_create("song-report", MFD_CLOEXEC));
  ScopedDescriptor outcome(::memfd_create("song-outcome", MFD_CLOEXEC));
  const ScopedDescriptor null_device(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  std::array<int, 2> start_pipe{-1, -1};
  if (report.get() < 0 || outcome.get() < 0 || null_device.get() < 0 ||
      ::pipe2(start_pipe.data(), O_CLOEXEC) != 0) {
    return failed(Failure(kStartStep, os_error_text(errno)));
  }
  const ScopedDescriptor start_read(start_pipe[0]);
  ScopedDescriptor start_write(start_pipe[1]);
  const std::string outcome_option =
      std::string("--") + kOutcomeOption + "=" + std::to_string(kOutcomeDescriptor);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 3);
  argv.push_back(const_cast<char*>(kVideoProgram));
  argv.push_back(const_cast<char*>(outcome_option.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const ChildSetup setup{.program = program.c_str(),
                         .argv = argv.data(),
                         .parent = ::getpid(),
                         .death_signal = death_signal(),
                         .null_device = null_device.get(),
                         .report = report.get(),
                         .outcome = outcome.get(),
                         .start_error = start_write.get()};
  const pid_t id = ::fork();
  if (id < 0) {
    return failed(Failure(kStartStep, os_error_text(errno)));
  }
  if (id == 0) {
    become_song_run(setup);
  }
  ::close(start_write.release());
  if (const int error = start_error_of(start_read.get()); error != 0) {
    wait_for(id);
    return failed(Failure(kStartStep, os_error_text(error)));
  }
  SongProcess process(report.release(), outcome.release());
  process.id_ = id;
  return process;
}

SongProcess::SongProcess(SongProcess&& other) noexcept
    : id_(std::exchange(other.id_, -1)),
      report_(std::exchange(other.report_, -1)),
      outcome_(std::exchange(other.outcome_, -1)) {}

SongProcess::~SongProcess() {
  if (id_ > 0) {
    (void)::kill(id_, SIGTERM);
    wait_for(id_);
  }
  for (const int descriptor : {report_, outcome_}) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
  }
}

void SongProcess::signal(int signal) const {
  if (id_ > 0) {
    (void)::kill(id_, signal);
  }
}

SongEnd SongProcess::ended(int wait_status, int interrupting_signal) {
  id_ = -1;
  return song_end(wait_status, interrupting_signal, read_kept(report_, kLargestReport),
                  read_song_outcome(read_kept(outcome_, kLargestRecord)));
}

}  // namespace tilegrab
