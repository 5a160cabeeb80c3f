// pack_file.cpp - reads the file a song is given as: a .cdg file, or a zip that holds one
#include "input/pack_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/out_of_memory.hpp"
#include "common/scoped_descriptor.hpp"
#include "common/source_location.hpp"

namespace tilegrab {
namespace {

constexpr StepName kReadStep = "read cdg file";

constexpr int kMebibyteShift = 20;

Failure reading_failure(int error_number, SourceLocation where = SourceLocation::current()) {
  return Failure(kReadStep, os_error_text(error_number), where);
}

// A file held whole that gives more than `limit`.
Failure over_limit_failure(const ReadLimit& limit,
                           SourceLocation where = SourceLocation::current()) {
  return Failure(kReadStep,
                 "more than " + std::to_string(limit.bytes >> kMebibyteShift) +
                     " MiB came from it, the most " + std::string(limit.file_kind) +
                     " read from a pipe or a device may hold",
                 where);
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

// A file that ended before the length the file system stated for it.
Failure cut_short_failure(std::uint64_t read, std::uint64_t length,
                          SourceLocation where = SourceLocation::current()) {
  return Failure(kReadStep,
                 "the file was cut short while it was read: it ended after " +
                     std::to_string(read) + " of its " + std::to_string(length) + " bytes",
                 where);
}

}  // namespace

PackFileReader::PackFileReader(int descriptor, std::optional<std::uint64_t> length,
                               FileIdentity identity, bool may_wait)
    : descriptor_(descriptor), length_(length), identity_(identity), may_wait_(may_wait) {}

PackFileReader::PackFileReader(std::vector<std::uint8_t> bytes, FileIdentity identity)
    : descriptor_(-1), length_(bytes.size()), identity_(identity) {
  pieces_.push_back(std::move(bytes));
}

PackFileReader::PackFileReader(PackFileReader&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      length_(other.length_),
      identity_(other.identity_),
      may_wait_(other.may_wait_),
      pieces_(std::move(other.pieces_)),
      next_piece_(other.next_piece_),
      given_(other.given_) {}

PackFileReader::~PackFileReader() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

Result<std::span<const std::uint8_t>> PackFileReader::next() {
  if (descriptor_ < 0) {
    if (next_piece_ == pieces_.size()) {
      return std::span<const std::uint8_t>();
    }
    return std::span<const std::uint8_t>(pieces_[next_piece_++]);
  }
  if (given_ == 0) {
    given_ = first().size();
    return first();
  }
  std::vector<std::uint8_t>& buffer = pieces_.front();
  const std::uint64_t wanted = std::min<std::uint64_t>(*length_ - given_, buffer.capacity());
  if (wanted == 0) {
    return std::span<const std::uint8_t>();
  }
  buffer.resize(static_cast<std::size_t>(wanted));
  const std::size_t got = TRY(read_until_full_or_end(descriptor_, false, buffer.data(), wanted));
  if (got < wanted) {
    return failed(cut_short_failure(given_ + got, *length_));
  }
  given_ += got;
  return std::span<const std::uint8_t>(buffer);
}

Status PackFileReader::read_whole(const ReadLimit& limit) {
  if (descriptor_ < 0) {
    return {};
  }
  TRY(with_memory_of(kReadStep, [&] { return read_rest(limit); }));
  ::close(std::exchange(descriptor_, -1));
  return {};
}

Status PackFileReader::read_rest(const ReadLimit& limit) {
  std::uint64_t length = first().size();
  // The first piece came short of a whole piece only where the file ended.
  bool ended = length < kPackPieceBytes;
  while (!ended) {
    std::vector<std::uint8_t>& piece = pieces_.emplace_back(kPackPieceBytes);
    const std::size_t got =
        TRY(read_until_full_or_end(descriptor_, may_wait_, piece.data(), piece.size()));
    piece.resize(got);
    length += got;
    ended = got < kPackPieceBytes;
    if (length > limit.bytes) {
      return failed(over_limit_failure(limit));
    }
  }
  if (pieces_.size() > 1 && pieces_.back().empty()) {
    pieces_.pop_back();
  }
  length_ = length;
  return {};
}

Result<PackFileReader> open_pack_file(const char* path) {
  ScopedDescriptor file(TRY(open_for_reading(path)));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    return failed(reading_failure(errno));
  }
  // A regular file that states no length may be one of /proc's, which has bytes all the same.
  const bool sized = S_ISREG(status.st_mode) && status.st_size > 0;
  const bool may_wait = !S_ISREG(status.st_mode);
  const std::optional<std::uint64_t> length =
      sized ? std::optional(static_cast<std::uint64_t>(status.st_size)) : std::nullopt;
  return with_memory_of(kReadStep, [&]() -> Result<PackFileReader> {
    PackFileReader reader(file.release(), length, identity_of(status), may_wait);
    const auto wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(length.value_or(kPackPieceBytes), kPackPieceBytes));
    std::vector<std::uint8_t>& piece = reader.pieces_.emplace_back(wanted);
    piece.resize(TRY(read_until_full_or_end(reader.descriptor_, may_wait, piece.data(), wanted)));
    if (length && piece.size() < wanted) {
      return failed(cut_short_failure(piece.size(), *length));
    }
    return reader;
  });
}

}  // namespace tilegrab
