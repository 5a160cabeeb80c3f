// held_frames_floor.cpp - the least a --held-frames run can cost: its lines and its files, no work
//
// Prints `count` lines like the held-frame lines to standard error and creates, writes and closes
// `count` files of `bytes` bytes each, named as held frames are, one after the other on one
// thread. A run of tilegrab that writes as many files of that size cannot be faster than this.
//
//   held_frames_floor OUT_BASE COUNT BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kArgumentCount = 4;
constexpr int kFileMode = 0666;

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != kArgumentCount) {
    std::fprintf(stderr, "usage: %s OUT_BASE COUNT BYTES\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  const unsigned long count = std::strtoul(argv[2], nullptr, 10);
  const std::vector<char> contents(std::strtoul(argv[3], nullptr, 10), 'x');
  char name[64];
  for (unsigned long frame = 0; frame < count; ++frame) {
    std::snprintf(name, sizeof name, "_%07lu.png", frame);
    const std::string path = base + name;
    const std::string line = "\"" + path + "\" (held for 0 packs)\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    if (fd < 0 || !write_all(STDERR_FILENO, line.data(), line.size()) ||
        !write_all(fd, contents.data(), contents.size()) || ::close(fd) != 0) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
