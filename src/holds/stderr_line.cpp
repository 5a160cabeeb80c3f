// stderr_line.cpp - one progress line of the hold analysis, straight to standard error
#include "holds/stderr_line.hpp"

#include <unistd.h>

#include <cerrno>

namespace tilegrab {

void print_stderr_line(std::string line) {
  line.push_back('\n');
  const char* next = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, next, left);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace tilegrab
