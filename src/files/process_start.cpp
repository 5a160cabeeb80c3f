// process_start.cpp - when a process started, so that a reused process id is told from its first
#include "files/process_start.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <string_view>

namespace tilegrab {
namespace {

// The line of /proc/PID/stat: "PID (command) state ppid ...". The command may hold spaces and
// parentheses, so the fields are counted from its last ')'. The start time is the 22nd field,
// the 20th after the command.
constexpr int kFieldsAfterCommandToStart = 20;
// The whole line is far shorter than this, even with the longest command name.
constexpr std::size_t kStatBytes = 1024;

}  // namespace

std::optional<std::uint64_t> process_start_time(pid_t process) {
  std::array<char, 64> path{};
  constexpr std::string_view kPrefix = "/proc/";
  kPrefix.copy(path.data(), kPrefix.size());
  char* end = std::to_chars(path.data() + kPrefix.size(), path.data() + path.size(), process).ptr;
  constexpr std::string_view kSuffix = "/stat";
  end += kSuffix.copy(end, kSuffix.size());
  *end = '\0';

  const int descriptor = ::open(path.data(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return std::nullopt;
  }
  std::array<char, kStatBytes> text{};
  const ssize_t got = ::read(descriptor, text.data(), text.size());
  ::close(descriptor);
  if (got <= 0) {
    return std::nullopt;
  }
  const std::string_view line(text.data(), static_cast<std::size_t>(got));
  std::size_t at = line.rfind(')');
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  for (int field = 0; field < kFieldsAfterCommandToStart; ++field) {
    at = line.find(' ', at + 1);
    if (at == std::string_view::npos) {
      return std::nullopt;
    }
  }
  std::uint64_t start = 0;
  const char* digits = line.data() + at + 1;
  const auto [stop, error] = std::from_chars(digits, line.data() + line.size(), start);
  if (error != std::errc() || stop == digits) {
    return std::nullopt;
  }
  return start;
}

}  // namespace tilegrab
