// standard_error.cpp - the one writer of standard error
#include "common/standard_error.hpp"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "common/os_error.hpp"

namespace tilegrab {
namespace {

// Pieces go out in batches of this many per system call; every caller has fewer.
constexpr std::size_t kPiecesPerWrite = 8;

// Waits until a non-blocking stream can take bytes again; false if it never will.
bool wait_until_writable(int descriptor) {
  pollfd stream{descriptor, POLLOUT, 0};
  while (::poll(&stream, 1, -1) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return (stream.revents & POLLOUT) != 0;
}

// Writes every byte of `pieces`, resuming where a short write stopped.
bool write_all(int descriptor, iovec* pieces, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::writev(descriptor, pieces, static_cast<int>(count));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_writable(descriptor)) {
        continue;
      }
      return false;
    }
    if (written == 0) {
      return false;
    }
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= pieces->iov_len) {
      left -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
  }
  return true;
}

// Writes `pieces` to `descriptor`; false when it takes no more bytes.
bool write_pieces(int descriptor, std::initializer_list<std::string_view> pieces) {
  std::array<iovec, kPiecesPerWrite> batch{};
  std::size_t batched = 0;
  for (const std::string_view piece : pieces) {
    if (piece.empty()) {
      continue;
    }
    // writev never writes through iov_base; the field is not const only for C's sake.
    batch[batched++] = iovec{const_cast<char*>(piece.data()), piece.size()};
    if (batched == batch.size()) {
      if (!write_all(descriptor, batch.data(), batched)) {
        return false;
      }
      batched = 0;
    }
  }
  return write_all(descriptor, batch.data(), batched);
}

}  // namespace

Status write_standard_error(std::initializer_list<std::string_view> pieces) {
  if (!write_pieces(STDERR_FILENO, pieces)) {
    return failed(Failure::standard_error_lost());
  }
  return {};
}

Status print_standard_output(std::string_view text) {
  if (!write_pieces(STDOUT_FILENO, {text, "\n"})) {
    return failed(Failure("write standard output", os_error_text(errno)));
  }
  return {};
}

}  // namespace tilegrab
