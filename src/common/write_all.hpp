// write_all.hpp - the one loop that writes every byte to a descriptor, whatever the stream
//
// Standard error, the image files and the video file all go through it, so that an interrupted
// write, a short one and a full non-blocking stream are handled the same way everywhere. It
// allocates nothing: failure reports go through it after memory has run out.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <span>

namespace tilegrab {

// What write_all returns when a write took no byte at all: not an errno value, and not success.
// The callers word it themselves ("the file accepted no more bytes").
inline constexpr int kNoByteWritten = -1;

// Writes every byte of `pieces` in order, resuming where an interrupted (EINTR) or a short write
// stopped, and waiting while a non-blocking stream is full. Returns 0 once everything is out, the
// errno value of the write that failed, or kNoByteWritten. The iovec entries are advanced past
// what was written, so the array must be the caller's to change.
int write_all(int descriptor, std::span<iovec> pieces);

// The same for one block of bytes.
int write_all(int descriptor, std::span<const std::uint8_t> bytes);

}  // namespace tilegrab
