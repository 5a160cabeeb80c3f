// pack_file.cpp - loads a .cdg file whole and checks that it holds whole subcode packets
#include "driver/pack_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "common/fatal_failure.hpp"
#include "common/os_error.hpp"

namespace tilegrab {
namespace {

// Closes the descriptor when loading ends, however it ends.
class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int descriptor) : descriptor_(descriptor) {}
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  ~ScopedDescriptor() { ::close(descriptor_); }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

[[noreturn]] void fail_reading(int error_number) {
  fatal_failure("read cdg file: " + os_error_text(error_number));
}

// Reads into `destination` until it is full or the file ends; returns the bytes read.
std::size_t read_some(int descriptor, std::uint8_t* destination, std::size_t capacity) {
  std::size_t total = 0;
  while (total < capacity) {
    const ssize_t got = ::read(descriptor, destination + total, capacity - total);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail_reading(errno);
    }
    if (got == 0) {
      break;
    }
    total += static_cast<std::size_t>(got);
  }
  return total;
}

constexpr std::size_t kProbeBytes = 64 * 1024;

}  // namespace

std::vector<std::uint8_t> read_pack_file(const char* path) {
  const ScopedDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    fail_reading(errno);
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    fail_reading(errno);
  }

  // Sized once from the file system. The file may still grow or shrink while it is read, so
  // reading goes on to the end of the file whatever the size said.
  std::vector<std::uint8_t> content(status.st_size > 0 ? static_cast<std::size_t>(status.st_size)
                                                       : 0);
  std::size_t length = read_some(file.get(), content.data(), content.size());
  if (length == content.size()) {
    std::array<std::uint8_t, kProbeBytes> probe;
    std::size_t got;
    while ((got = read_some(file.get(), probe.data(), probe.size())) > 0) {
      content.insert(content.end(), probe.begin(), probe.begin() + static_cast<long>(got));
      length += got;
    }
  }
  content.resize(length);
  return content;
}

void check_pack_file_length(std::size_t length) {
  const std::size_t remainder = length % kPacketBytes;
  if (remainder != 0) {
    fatal_inequality("cdg file length % 96 == 0", remainder, 0);
  }
}

}  // namespace tilegrab
