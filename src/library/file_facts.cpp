// file_facts.cpp - what a video's record says of a file it was made from: its stamp and digest
#include "library/file_facts.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/scoped_descriptor.hpp"

// xxHash compiled into this unit alone: nothing to load when the program starts.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tilegrab {
namespace {

constexpr std::size_t kReadPieceBytes = std::size_t{1} << 20;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr int kHexDigitsPerHalf = 16;

// Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2'000'000'005.
std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

struct FreeState {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

// The high half comes first, each half padded with zeros to 16 digits, so the length is always 32:
// halves 0x1 and 0xab give "000000000000000100000000000000ab". The array's extra char holds the
// terminating null.
std::string hex_of(const XXH128_hash_t& hash) {
  std::array<char, 2 * kHexDigitsPerHalf + 1> text{};
  std::snprintf(text.data(), text.size(), "%016llx%016llx",
                static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return text.data();
}

}  // namespace

FileStamp stamp_of(const struct stat& status) {
  return FileStamp{static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
                   nanoseconds(status.st_ctim), static_cast<std::uint64_t>(status.st_ino)};
}

Result<std::string> file_digest(int descriptor, StepName step) {
  const std::unique_ptr<XXH3_state_t, FreeState> state(XXH3_createState());
  const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(kReadPieceBytes);
  if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) {
    return failed(Failure::out_of_memory(step));
  }
  // Each read names its own offset, so the descriptor's position is neither used nor moved. A
  // short read is no end: the next one starts after the bytes got, and only a read of 0 ends the
  // loop. An empty file gives the digest of no bytes.
  for (off_t offset = 0;;) {
    TRY(check_interrupted());
    const ssize_t got = ::pread(descriptor, piece.get(), kReadPieceBytes, offset);
    // Retried at the same offset, after check_interrupted() has looked at the signal.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return failed(Failure(step, os_error_text(errno)));
    }
    if (got == 0) {
      break;
    }
    (void)XXH3_128bits_update(state.get(), piece.get(), static_cast<std::size_t>(got));
    offset += got;
  }
  return hex_of(XXH3_128bits_digest(state.get()));
}

Result<std::optional<FileFacts>> file_facts(const std::string& path, StepName step) {
  // Opened without waiting, so that a FIFO without a writer holds nothing up.
  const ScopedDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  // When the open fails, fstat is not called, so errno is still the open's.
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
    return failed(Failure(step, os_error_text(errno)));
  }
  if (!S_ISREG(status.st_mode)) {
    return std::optional<FileFacts>();
  }
  FileFacts facts;
  // Stamp and digest come from one descriptor, so they describe one file even if the path is
  // replaced meanwhile.
  facts.stamp = stamp_of(status);
  facts.digest = TRY(file_digest(file.get(), step));
  return std::optional<FileFacts>(std::move(facts));
}

}  // namespace tilegrab
