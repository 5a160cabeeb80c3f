// seven_zip.cpp - a Deflate64 member unpacked by 7-Zip's program, its output capped
#include "input/seven_zip.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/out_of_memory.hpp"
#include "common/scoped_descriptor.hpp"
#include "common/write_all.hpp"

extern char** environ;

namespace tilegrab {
namespace {

constexpr std::array<std::string_view, 2> kProgramNames{"7zz", "7z"};
// The archive is the child's descriptor 3, opened by its name in /proc.
constexpr int kArchiveInChild = 3;
constexpr char kArchiveName[] = "/proc/self/fd/3";
// How much of 7-Zip's standard error is kept for the failure's message.
constexpr std::size_t kKeptErrorBytes = 4096;
constexpr std::size_t kReadPieceBytes = std::size_t{1} << 20;
// How long a wait for output lasts before a signal is looked at again.
constexpr int kPollMilliseconds = 100;

// The last line of `text` that is not empty, for the failure's message.
std::string last_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  const std::size_t start = text.find_last_of("\r\n");
  return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

// The child's file actions: /dev/null as standard input, `output` as standard output, `errors`
// as standard error, and `archive` as its descriptor 3.
class ChildFiles {
 public:
  ChildFiles(int archive, int output, int errors) {
    ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    ok_ = ok_ && ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY,
                                                    0) == 0;
    ok_ = ok_ && ::posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO) == 0;
    ok_ = ok_ && ::posix_spawn_file_actions_adddup2(&actions_, errors, STDERR_FILENO) == 0;
    ok_ = ok_ && ::posix_spawn_file_actions_adddup2(&actions_, archive, kArchiveInChild) == 0;
  }
  ChildFiles(const ChildFiles&) = delete;
  ChildFiles& operator=(const ChildFiles&) = delete;
  ~ChildFiles() { ::posix_spawn_file_actions_destroy(&actions_); }

  bool ok() const { return ok_; }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

Failure unpack_failure(std::string description) {
  return Failure(kUnpackMemberStep, "7-Zip: " + std::move(description));
}

// Reads the child's output into `content`, up to one byte past its size; gives how many bytes
// came, or the interruption.
Result<std::uint64_t> read_output(int output, std::vector<std::uint8_t>& content) {
  std::uint64_t length = 0;
  std::array<std::uint8_t, 1> beyond{};
  while (true) {
    TRY(check_interrupted());
    pollfd wait{output, POLLIN, 0};
    const int ready = ::poll(&wait, 1, kPollMilliseconds);
    if (ready < 0 && errno != EINTR) {
      return failed(unpack_failure(os_error_text(errno)));
    }
    if (ready <= 0) {
      continue;
    }
    std::uint8_t* into = length < content.size() ? content.data() + length : beyond.data();
    const std::size_t room = length < content.size()
                                 ? std::min<std::uint64_t>(kReadPieceBytes, content.size() - length)
                                 : beyond.size();
    const ssize_t got = ::read(output, into, room);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (got < 0) {
      return failed(unpack_failure(os_error_text(errno)));
    }
    if (got == 0 || length >= content.size()) {
      return length + static_cast<std::uint64_t>(got);
    }
    length += static_cast<std::uint64_t>(got);
  }
}

std::string kept_errors(int errors) {
  std::string text(kKeptErrorBytes, '\0');
  const ssize_t got = ::pread(errors, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

}  // namespace

std::optional<std::string> seven_zip_program() {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string folder(folders.substr(0, colon));
    for (const std::string_view name : kProgramNames) {
      std::string candidate = (folder.empty() ? "." : folder) + "/" + std::string(name);
      struct stat status {};
      if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) {
      break;
    }
    folders.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

Result<std::vector<std::uint8_t>> unpack_with_seven_zip(const std::string& program, int archive,
                                                        const ZipMember& member) {
  std::array<int, 2> pipe_ends{-1, -1};
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) {
    return failed(unpack_failure(os_error_text(errno)));
  }
  ScopedDescriptor output(pipe_ends[0]);
  ScopedDescriptor output_for_child(pipe_ends[1]);
  const ScopedDescriptor errors(::memfd_create("7-zip-errors", MFD_CLOEXEC));
  if (errors.get() < 0) {
    return failed(unpack_failure(os_error_text(errno)));
  }
  std::vector<std::uint8_t> content =
      TRY(with_memory_of(kUnpackMemberStep, [&]() -> Result<std::vector<std::uint8_t>> {
        return std::vector<std::uint8_t>(member.size);
      }));
  // "e -so": the member to standard output; -spd: its name matched as it is, no wildcards;
  // -ssc: in its case; -bso0 -bsp0: no other output; "--": no name taken for a switch.
  std::vector<std::string> arguments{program, "e",  "-so",        "-spd", "-ssc",     "-bso0",
                                     "-bsp0", "-y", kArchiveName, "--",   member.name};
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  const ChildFiles files(archive, output_for_child.get(), errors.get());
  pid_t child = -1;
  const int spawned = files.ok() ? ::posix_spawn(&child, program.c_str(), files.get(), nullptr,
                                                 argv.data(), environ)
                                 : errno;
  ::close(output_for_child.release());
  if (spawned != 0) {
    return failed(unpack_failure("cannot start " + program + ": " + os_error_text(spawned)));
  }
  Result<std::uint64_t> length = read_output(output.get(), content);
  if (!length) {
    (void)::kill(child, SIGTERM);
  }
  ::close(output.release());  // a child still writing then ends by SIGPIPE
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!length) {
    return failed(std::move(length.error()));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string line = last_line(kept_errors(errors.get()));
    return failed(
        unpack_failure(line.empty() ? "it ended with status " + std::to_string(status) : line));
  }
  if (*length != member.size) {
    return failed(Failure(kUnpackMemberStep,
                          "7-Zip unpacks it to " +
                              std::string(*length > member.size ? "more" : "fewer") +
                              " bytes than the " + std::to_string(member.size) + " it states"));
  }
  return content;
}

Result<int> file_in_memory(std::span<const std::span<const std::uint8_t>> pieces) {
  ScopedDescriptor file(::memfd_create("zip-archive", MFD_CLOEXEC));
  if (file.get() < 0) {
    return failed(Failure(kUnpackMemberStep, os_error_text(errno)));
  }
  for (const std::span<const std::uint8_t> piece : pieces) {
    if (const int error = write_all(file.get(), piece); error != 0) {
      return failed(
          Failure(kUnpackMemberStep, os_error_text(error == kNoByteWritten ? EIO : error)));
    }
  }
  return file.release();
}

}  // namespace tilegrab
