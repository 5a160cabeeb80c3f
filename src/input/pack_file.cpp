// pack_file.cpp - reads the file a song is given as: a .cdg file, or a zip that holds one
#include "input/pack_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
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
  // The descriptor, left open.
  int release() { return std::exchange(descriptor_, -1); }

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
// The first `length` bytes are there already.
Status read_to_end(int descriptor, bool may_wait, std::vector<std::uint8_t>& content,
                   std::size_t length = 0) {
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

// The whole content of the open file `descriptor`, of `status`.
Result<PackFile> read_opened_file(int descriptor, const struct stat& status) {
  return with_memory_of(kReadStep, [&]() -> Result<PackFile> {
    // Sized once from the file system: one allocation for every file that says its size.
    const std::size_t stated = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
    PackFile pack_file{std::vector<std::uint8_t>(stated + 1), identity_of(status)};
    TRY(read_to_end(descriptor, !S_ISREG(status.st_mode), pack_file.bytes));
    return pack_file;
  });
}

Result<PackFile> read_whole_file(const char* path) {
  const ScopedDescriptor file(TRY(open_for_reading(path)));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    return failed(reading_failure(errno));
  }
  return read_opened_file(file.get(), status);
}

// A file that ended before the length the file system stated for it.
Failure cut_short_failure(std::uint64_t read, std::uint64_t length,
                          SourceLocation where = SourceLocation::current()) {
  return Failure(kReadStep,
                 "the file was cut short while it was read: it ended after " +
                     std::to_string(read) + " of its " + std::to_string(length) + " bytes",
                 where);
}

}  // namespace

Result<PackFile> read_pack_file(const char* path) {
  Result<PackFile> pack_file = read_whole_file(path);
  if (!pack_file) {
    return failed(naming_input(std::move(pack_file.error()), path));
  }
  return pack_file;
}

PackFileReader::PackFileReader(int descriptor, std::uint64_t length, FileIdentity identity)
    : descriptor_(descriptor), length_(length), identity_(identity) {}

PackFileReader::PackFileReader(PackFile whole)
    : descriptor_(-1),
      length_(whole.bytes.size()),
      identity_(whole.identity),
      buffer_(std::move(whole.bytes)),
      first_bytes_(buffer_.size()) {}

PackFileReader::PackFileReader(PackFileReader&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      length_(other.length_),
      identity_(other.identity_),
      buffer_(std::move(other.buffer_)),
      first_bytes_(other.first_bytes_),
      given_(other.given_) {}

PackFileReader::~PackFileReader() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

Result<std::span<const std::uint8_t>> PackFileReader::next() {
  if (given_ == 0) {
    given_ = first_bytes_;
    return first();
  }
  const std::uint64_t wanted = std::min<std::uint64_t>(length_ - given_, buffer_.size());
  if (wanted == 0) {
    return std::span<const std::uint8_t>();
  }
  const std::size_t got = TRY(read_until_full_or_end(descriptor_, false, buffer_.data(), wanted));
  if (got < wanted) {
    return failed(cut_short_failure(given_ + got, length_));
  }
  given_ += got;
  return std::span<const std::uint8_t>(buffer_.data(), got);
}

Result<PackFile> PackFileReader::read_whole() {
  if (descriptor_ < 0) {
    return PackFile{std::move(buffer_), identity_};
  }
  return with_memory_of(kReadStep, [&]() -> Result<PackFile> {
    // One byte more than stated, as read_pack_file sizes it.
    PackFile pack_file{std::vector<std::uint8_t>(length_ + 1), identity_};
    std::copy_n(buffer_.begin(), first_bytes_, pack_file.bytes.begin());
    TRY(read_to_end(descriptor_, false, pack_file.bytes, first_bytes_));
    return pack_file;
  });
}

Result<PackFileReader> open_pack_file(const char* path) {
  ScopedDescriptor file(TRY(open_for_reading(path)));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    return failed(reading_failure(errno));
  }
  if (!S_ISREG(status.st_mode) || status.st_size <= 0) {
    return PackFileReader(TRY(read_opened_file(file.get(), status)));
  }
  return with_memory_of(kReadStep, [&]() -> Result<PackFileReader> {
    const auto length = static_cast<std::uint64_t>(status.st_size);
    PackFileReader reader(file.release(), length, identity_of(status));
    reader.buffer_.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(length, kPackPieceBytes)));
    reader.first_bytes_ = TRY(read_until_full_or_end(reader.descriptor_, false,
                                                     reader.buffer_.data(), reader.buffer_.size()));
    if (reader.first_bytes_ < reader.buffer_.size()) {
      return failed(cut_short_failure(reader.first_bytes_, length));
    }
    return reader;
  });
}

}  // namespace tilegrab
