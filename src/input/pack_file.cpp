// pack_file.cpp - loads the file a song is given as whole: a .cdg file, or a zip that holds one
#include "input/pack_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/file_hint.hpp"
#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/out_of_memory.hpp"
#include "common/source_location.hpp"

namespace tilegrab {
namespace {

constexpr StepName kReadStep = "read cdg file";

// Files whose size the file system does not know (pipes, devices) are read in pieces that grow
// by doubling from this size.
constexpr std::size_t kFirstGrowthBytes = 64 * 1024;

// Closes the descriptor when loading ends, however it ends.
class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int descriptor) : descriptor_(descriptor) {}
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  ~ScopedDescriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

Failure reading_failure(int error_number, SourceLocation where = SourceLocation::current()) {
  return Failure(kReadStep, os_error_text(error_number), where);
}

// Reads into `destination` until `capacity` bytes are there or the file ends; returns the bytes
// read. A file that `may_wait` (a pipe, a FIFO, a device) is read once it has bytes, so that a
// signal ends the wait for its writer.
Result<std::size_t> read_until_full_or_end(int descriptor, bool may_wait, std::uint8_t* destination,
                                           std::size_t capacity) {
  std::size_t total = 0;
  while (total < capacity) {
    if (may_wait) {
      TRY(wait_until_readable(descriptor));
    } else {
      TRY(check_interrupted());
    }
    const ssize_t got = ::read(descriptor, destination + total, capacity - total);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return failed(reading_failure(errno));
    }
    if (got == 0) {
      break;
    }
    total += static_cast<std::size_t>(got);
  }
  return total;
}

// Reads the whole file into `content`, which holds one byte more than the file system said the
// file has: a file of the size it said then ends within the first allocation. The file may still
// grow or shrink while it is read, so reading goes on to the end of the file whatever the size
// said.
Status read_to_end(int descriptor, bool may_wait, std::vector<std::uint8_t>& content) {
  std::size_t length = 0;
  while (true) {
    length += TRY(read_until_full_or_end(descriptor, may_wait, content.data() + length,
                                         content.size() - length));
    if (length < content.size()) {
      break;
    }
    content.resize(std::max(kFirstGrowthBytes, 2 * content.size()));
  }
  content.resize(length);
  return {};
}

// Opens `path` for reading. Opening a FIFO waits for its writer; a signal of ours ends that.
Result<int> open_for_reading(const char* path) {
  while (true) {
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
      return descriptor;
    }
    if (errno != EINTR) {
      return failed(reading_failure(errno));
    }
    TRY(check_interrupted());
  }
}

Result<PackFile> read_whole_file(const char* path) {
  const ScopedDescriptor file(TRY(open_for_reading(path)));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    return failed(reading_failure(errno));
  }
  return with_memory_of(kReadStep, [&]() -> Result<PackFile> {
    // Sized once from the file system: one allocation for every file that says its size.
    const std::size_t stated = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
    PackFile pack_file{std::vector<std::uint8_t>(stated + 1), identity_of(status)};
    TRY(read_to_end(file.get(), !S_ISREG(status.st_mode), pack_file.bytes));
    return pack_file;
  });
}

}  // namespace

Result<PackFile> read_pack_file(const char* path) {
  Result<PackFile> pack_file = read_whole_file(path);
  if (!pack_file) {
    return failed(naming_input(std::move(pack_file.error()), path));
  }
  return pack_file;
}

}  // namespace tilegrab
