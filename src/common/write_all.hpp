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

// How a write treats the signals that interrupt a run (common/interrupt_signals.hpp). A write
// that waits (a full pipe, a terminal on hold) returns EINTR when one lands on its thread; a
// write goes on after none.
enum class OnSignal : std::uint8_t {
  // The output of a run: it stops once a signal has arrived, before or while it writes.
  stop,
  // The failure report, written after a signal may have interrupted the run: only a signal that
  // comes while it waits stops it, so that a stream that takes nothing cannot hold the process.
  stop_if_waiting,
};

// Writes every byte of `pieces` in order, resuming where a short write stopped, and waiting while
// a non-blocking stream is full. Returns 0 once everything is out, the errno value of the write
// that failed, kNoByteWritten, or EINTR where a signal stopped it as `on_signal` says. The iovec
// entries are advanced past what was written, so the array must be the caller's to change.
int write_all(int descriptor, std::span<iovec> pieces, OnSignal on_signal = OnSignal::stop);

// The same for one block of bytes.
int write_all(int descriptor, std::span<const std::uint8_t> bytes,
              OnSignal on_signal = OnSignal::stop);

}  // namespace tilegrab
