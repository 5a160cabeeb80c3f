// write_all.cpp - the one loop that writes every byte to a descriptor, whatever the stream
#include "common/write_all.hpp"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/interrupt_signals.hpp"

namespace tilegrab {
namespace {

// Waits until a non-blocking stream can take bytes again: 0 when it can, else the error number
// to give up with (poll's own, EINTR for a signal, or `write_error` when the stream will never
// take bytes).
int wait_until_writable(int descriptor, int write_error) {
  pollfd stream{descriptor, POLLOUT, 0};
  if (::poll(&stream, 1, -1) < 0) {
    return errno;
  }
  return (stream.revents & POLLOUT) != 0 ? 0 : write_error;
}

// Drops the first `written` bytes from `pieces`: whole entries first, then the start of one.
void skip_written(std::span<iovec>& pieces, std::size_t written) {
  while (!pieces.empty() && written >= pieces.front().iov_len) {
    written -= pieces.front().iov_len;
    pieces = pieces.subspan(1);
  }
  if (!pieces.empty()) {
    pieces.front().iov_base = static_cast<char*>(pieces.front().iov_base) + written;
    pieces.front().iov_len -= written;
  }
}

}  // namespace

int write_all(int descriptor, std::span<iovec> pieces, OnSignal on_signal) {
  // Empty entries would make a write of nothing look like a stream that takes no more.
  skip_written(pieces, 0);
  while (!pieces.empty()) {
    // A signal that comes while a write waits may cut it short instead of making it fail, and
    // the next write would wait again: the flag is looked at before each one.
    if (on_signal == OnSignal::stop && interrupting_signal() != 0) {
      return EINTR;
    }
    const auto count = static_cast<int>(std::min<std::size_t>(pieces.size(), IOV_MAX));
    const ssize_t written = ::writev(descriptor, pieces.data(), count);
    if (written < 0) {
      const int error = errno;
      // Only the handlers of interrupt_signals.hpp, installed without SA_RESTART, make a write
      // fail with EINTR: the signal has arrived.
      if (error == EAGAIN || error == EWOULDBLOCK) {
        if (const int waited = wait_until_writable(descriptor, error); waited != 0) {
          return waited;
        }
        continue;
      }
      return error;
    }
    if (written == 0) {
      return kNoByteWritten;
    }
    skip_written(pieces, static_cast<std::size_t>(written));
  }
  return 0;
}

int write_all(int descriptor, std::span<const std::uint8_t> bytes, OnSignal on_signal) {
  // writev never writes through iov_base; the field is not const only for C's sake.
  iovec piece{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
  return write_all(descriptor, std::span<iovec>(&piece, 1), on_signal);
}

}  // namespace tilegrab
