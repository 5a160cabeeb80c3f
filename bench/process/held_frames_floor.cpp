// held_frames_floor.cpp - the least a --held-frames run can cost: its lines and its files, no work
//
// Prints `count` lines like the held-frame lines to standard error and puts `count` files of
// `bytes` bytes each in place, named as held frames are, one after the other on one thread with
// plain system calls. A run of tilegrab that writes as many files of that size the same way
// cannot be faster than this; one that batches its calls (io_uring) may be. Two forms:
//   whole     the way tilegrab puts every file in place: the folder opened once, then for each
//             file its line, a file without a name (O_TMPFILE), its bytes, linkat to its name
//             through /proc/self/fd, close;
//   in-place  the file created under its name and written there (O_CREAT | O_TRUNC, write,
//             close), which a reader or a crash may find cut short.
//
//   held_frames_floor [whole|in-place] OUT_BASE COUNT BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kArgumentCount = 5;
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

// The file `name` of `folder` written in place.
bool write_in_place(int folder, const char* name, const std::vector<char>& contents) {
  const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  return fd >= 0 && write_all(fd, contents.data(), contents.size()) && ::close(fd) == 0;
}

// The file `name` of `folder` written without a name, then linked to it.
bool write_whole(int folder, const char* name, const std::vector<char>& contents) {
  const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kFileMode);
  if (fd < 0 || !write_all(fd, contents.data(), contents.size())) {
    return false;
  }
  char linkable[32];
  std::snprintf(linkable, sizeof linkable, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, linkable, folder, name, AT_SYMLINK_FOLLOW) == 0 && ::close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view form = argc == kArgumentCount ? argv[1] : "";
  if (form != "whole" && form != "in-place") {
    std::fprintf(stderr, "usage: %s whole|in-place OUT_BASE COUNT BYTES\n", argv[0]);
    return 2;
  }
  const std::string base = argv[2];
  const unsigned long count = std::strtoul(argv[3], nullptr, 10);
  const std::vector<char> contents(std::strtoul(argv[4], nullptr, 10), 'x');
  const std::size_t slash = base.rfind('/');
  const std::string folder_path = slash == std::string::npos ? "." : base.substr(0, slash + 1);
  const std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
  const int folder = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    std::fprintf(stderr, "%s: %s\n", folder_path.c_str(), std::strerror(errno));
    return 1;
  }
  const auto write_file = form == "whole" ? write_whole : write_in_place;
  char name[64];
  for (unsigned long frame = 0; frame < count; ++frame) {
    std::snprintf(name, sizeof name, "_%07lu.png", frame);
    const std::string file_name = stem + name;
    const std::string line = "\"" + base + name + "\" (held for 0 packs)\n";
    if (!write_all(STDERR_FILENO, line.data(), line.size()) ||
        !write_file(folder, file_name.c_str(), contents)) {
      std::fprintf(stderr, "%s%s: %s\n", base.c_str(), name, std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
