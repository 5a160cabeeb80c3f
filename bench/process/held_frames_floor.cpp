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
//             close), which a reader or a crash may find cut short;
//   batched   the whole form with the calls after the open batched through io_uring: for each
//             file its line, its bytes, linkat and close, linked one after another and to the
//             next file's, so that the lines keep their order and the first failure stops the
//             rest, as a run's must; one submission for every kBatchFiles files.
//
//   held_frames_floor whole|in-place|batched OUT_BASE COUNT BYTES
#include <fcntl.h>
#include <liburing.h>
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
constexpr unsigned kBatchFiles = 32;
constexpr unsigned kCallsPerFile = 4;  // the line, the bytes, linkat, close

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

// The names and lines of held frames after `base`, one after another.
struct FrameNames {
  std::string folder_path;
  std::string stem;
  std::string base;

  std::string suffix(unsigned long frame) const {
    char name[64];
    std::snprintf(name, sizeof name, "_%07lu.png", frame);
    return name;
  }
  std::string line(unsigned long frame) const {
    return "\"" + base + suffix(frame) + "\" (held for 0 packs)\n";
  }
};

// One file of a batch: what its calls point to until they are done.
struct BatchedFile {
  int fd = -1;
  char linkable[32] = {};
  std::string name;
  std::string line;
};

// The call `prepared` as io_uring_prep_* made it, linked to the next: its preparation clears the
// flags, so they are set after it.
void link_to_next(io_uring_sqe* prepared) {
  io_uring_sqe_set_flags(prepared, IOSQE_IO_LINK);
}

bool write_batched(int folder, const FrameNames& names, unsigned long count,
                   const std::vector<char>& contents) {
  io_uring ring{};
  if (const int made = io_uring_queue_init(kBatchFiles * kCallsPerFile, &ring, 0); made < 0) {
    errno = -made;
    return false;
  }
  std::vector<BatchedFile> batch(kBatchFiles);
  for (unsigned long frame = 0; frame < count;) {
    unsigned calls = 0;
    for (unsigned file = 0; file < kBatchFiles && frame < count; ++file, ++frame) {
      BatchedFile& made = batch[file];
      made.name = names.stem + names.suffix(frame);
      made.line = names.line(frame);
      made.fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kFileMode);
      if (made.fd < 0) {
        return false;
      }
      std::snprintf(made.linkable, sizeof made.linkable, "/proc/self/fd/%d", made.fd);
      io_uring_sqe* call = io_uring_get_sqe(&ring);
      io_uring_prep_write(call, STDERR_FILENO, made.line.data(),
                          static_cast<unsigned>(made.line.size()), -1);
      link_to_next(call);
      call = io_uring_get_sqe(&ring);
      io_uring_prep_write(call, made.fd, contents.data(), static_cast<unsigned>(contents.size()),
                          0);
      link_to_next(call);
      call = io_uring_get_sqe(&ring);
      io_uring_prep_linkat(call, AT_FDCWD, made.linkable, folder, made.name.c_str(),
                           AT_SYMLINK_FOLLOW);
      link_to_next(call);
      call = io_uring_get_sqe(&ring);
      io_uring_prep_close(call, made.fd);
      link_to_next(call);
      calls += kCallsPerFile;
    }
    if (const int submitted = io_uring_submit_and_wait(&ring, calls); submitted < 0) {
      errno = -submitted;
      return false;
    }
    for (unsigned done = 0; done < calls; ++done) {
      io_uring_cqe* completion = nullptr;
      if (const int waited = io_uring_wait_cqe(&ring, &completion); waited < 0) {
        errno = -waited;
        return false;
      }
      const int result = completion->res;
      io_uring_cqe_seen(&ring, completion);
      if (result < 0) {
        errno = -result;
        return false;
      }
    }
  }
  io_uring_queue_exit(&ring);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view form = argc == kArgumentCount ? argv[1] : "";
  if (form != "whole" && form != "in-place" && form != "batched") {
    std::fprintf(stderr, "usage: %s whole|in-place|batched OUT_BASE COUNT BYTES\n", argv[0]);
    return 2;
  }
  FrameNames names;
  names.base = argv[2];
  const unsigned long count = std::strtoul(argv[3], nullptr, 10);
  const std::vector<char> contents(std::strtoul(argv[4], nullptr, 10), 'x');
  const std::size_t slash = names.base.rfind('/');
  names.folder_path = slash == std::string::npos ? "." : names.base.substr(0, slash + 1);
  names.stem = slash == std::string::npos ? names.base : names.base.substr(slash + 1);
  const int folder = ::open(names.folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    std::fprintf(stderr, "%s: %s\n", names.folder_path.c_str(), std::strerror(errno));
    return 1;
  }
  if (form == "batched") {
    if (!write_batched(folder, names, count, contents)) {
      std::fprintf(stderr, "%s: %s\n", names.base.c_str(), std::strerror(errno));
      return 1;
    }
    return 0;
  }
  const auto write_file = form == "whole" ? write_whole : write_in_place;
  for (unsigned long frame = 0; frame < count; ++frame) {
    const std::string file_name = names.stem + names.suffix(frame);
    const std::string line = names.line(frame);
    if (!write_all(STDERR_FILENO, line.data(), line.size()) ||
        !write_file(folder, file_name.c_str(), contents)) {
      std::fprintf(stderr, "%s: %s\n", file_name.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
