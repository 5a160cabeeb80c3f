// spool_file.cpp - a file in the temporary folder that holds an output bound for a FIFO or device
#include "files/spool_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "common/os_error.hpp"
#include "common/quoted_path.hpp"
#include "common/write_all.hpp"

namespace tilegrab {
namespace {

// Keeps output for a FIFO or device in a nameless file until it is whole, then copies it over in
// pieces. The caller owns the descriptor that make_spool_file returns, and the file's space is
// freed once that is closed.
constexpr StepName kSpoolStep = "create temporary file";
constexpr mode_t kPrivateMode = 0600;
constexpr std::size_t kCopyBytes = 256 * 1024;

std::string temporary_folder() {
  const char* const folder = ::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

Result<int> make_spool_file() {
  const std::string folder = temporary_folder();
  // O_EXCL: the file can never be given a name.
  int spool = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, kPrivateMode);
  // A file system or kernel without O_TMPFILE gives one of these errors, and a named file is tried
  // instead. Another error, such as EACCES, is reported at once.
  if (spool < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string path = folder + "/.tilegrab-spool-XXXXXX";
    spool = ::mkostemp(path.data(), O_CLOEXEC);
    // Unlinked while open, the file lives on through its descriptor alone.
    if (spool >= 0) {
      ::unlink(path.c_str());
    }
  }
  if (spool < 0) {
    std::string description;
    append_quoted_path(description, folder);
    description += ": " + os_error_text(errno);
    return failed(Failure(kSpoolStep, std::move(description)));
  }
  return spool;
}

int copy_whole_file(int source, int destination) {
  std::vector<std::uint8_t> piece(kCopyBytes);
  off_t offset = 0;
  while (true) {
    // Reads by offset, so it starts at byte 0 wherever writing left the file position. 600 KiB
    // goes out as 256, 256 and 88 when reads come back full, then a read of 0 ends the loop.
    const ssize_t got = ::pread(source, piece.data(), piece.size(), offset);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (got == 0) {
      return 0;
    }
    const auto size = static_cast<std::size_t>(got);
    if (const int error = write_all(destination, std::span(piece.data(), size)); error != 0) {
      return error;
    }
    offset += got;
  }
}

}  // namespace tilegrab
