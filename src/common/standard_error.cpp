// standard_error.cpp - the one writer of standard error
#include "common/standard_error.hpp"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/write_all.hpp"

namespace tilegrab {
namespace {

// Pieces go out in batches of this many per system call; every caller has fewer.
constexpr std::size_t kPiecesPerWrite = 8;

// Where standard error is written: descriptor 2, or the copy keep_standard_error_apart made.
// Set once before any thread starts.
int error_stream = STDERR_FILENO;

// Writes `pieces` to `descriptor`: 0, or what write_all failed with.
int write_pieces(int descriptor, std::initializer_list<std::string_view> pieces,
                 OnSignal on_signal) {
  std::array<iovec, kPiecesPerWrite> batch{};
  std::size_t batched = 0;
  for (const std::string_view piece : pieces) {
    if (piece.empty()) {
      continue;
    }
    // writev never writes through iov_base; the field is not const only for C's sake.
    batch[batched++] = iovec{const_cast<char*>(piece.data()), piece.size()};
    if (batched == batch.size()) {
      if (const int error = write_all(descriptor, batch, on_signal); error != 0) {
        return error;
      }
      batched = 0;
    }
  }
  return write_all(descriptor, std::span(batch).first(batched), on_signal);
}

}  // namespace

void keep_standard_error_apart() {
  // Above the standard descriptors, and closed in any program started from here.
  const int own = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (own < 0) {
    return;
  }
  const int null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_device < 0) {
    ::close(own);
    return;
  }
  if (::dup2(null_device, STDERR_FILENO) >= 0) {
    error_stream = own;
  } else {
    ::close(own);
  }
  ::close(null_device);
}

bool standard_error_is_terminal() {
  return ::isatty(error_stream) == 1;
}

Status write_standard_error(std::initializer_list<std::string_view> pieces, OnSignal on_signal) {
  if (const int error = write_pieces(error_stream, pieces, on_signal); error != 0) {
    if (Status interrupted = check_interrupted(); error == EINTR && !interrupted) {
      return interrupted;
    }
    return failed(Failure::standard_error_lost());
  }
  return {};
}

void write_report_to_standard_error(std::initializer_list<std::string_view> pieces) {
  (void)write_pieces(error_stream, pieces, OnSignal::stop_if_waiting);
}

Status print_standard_output(std::string_view text) {
  if (const int error = write_pieces(STDOUT_FILENO, {text, "\n"}, OnSignal::stop); error != 0) {
    if (Status interrupted = check_interrupted(); error == EINTR && !interrupted) {
      return interrupted;
    }
    return failed(
        Failure("write standard output", os_error_text(error == kNoByteWritten ? ENOSPC : error)));
  }
  return {};
}

}  // namespace tilegrab
