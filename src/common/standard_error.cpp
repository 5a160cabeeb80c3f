// standard_error.cpp - the one writer of standard error
#include "common/standard_error.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "common/os_error.hpp"
#include "common/write_all.hpp"

namespace tilegrab {
namespace {

// Pieces go out in batches of this many per system call; every caller has fewer.
constexpr std::size_t kPiecesPerWrite = 8;

// Writes `pieces` to `descriptor`: 0, or what write_all failed with.
int write_pieces(int descriptor, std::initializer_list<std::string_view> pieces) {
  std::array<iovec, kPiecesPerWrite> batch{};
  std::size_t batched = 0;
  for (const std::string_view piece : pieces) {
    if (piece.empty()) {
      continue;
    }
    // writev never writes through iov_base; the field is not const only for C's sake.
    batch[batched++] = iovec{const_cast<char*>(piece.data()), piece.size()};
    if (batched == batch.size()) {
      if (const int error = write_all(descriptor, batch); error != 0) {
        return error;
      }
      batched = 0;
    }
  }
  return write_all(descriptor, std::span(batch).first(batched));
}

}  // namespace

Status write_standard_error(std::initializer_list<std::string_view> pieces) {
  if (write_pieces(STDERR_FILENO, pieces) != 0) {
    return failed(Failure::standard_error_lost());
  }
  return {};
}

Status print_standard_output(std::string_view text) {
  if (const int error = write_pieces(STDOUT_FILENO, {text, "\n"}); error != 0) {
    return failed(
        Failure("write standard output", os_error_text(error == kNoByteWritten ? ENOSPC : error)));
  }
  return {};
}

}  // namespace tilegrab
