// terminal_line.hpp - one line at the foot of a terminal that a run redraws as it goes
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/write_all.hpp"

namespace tilegrab {

// Shown only when standard error is a terminal, and redrawn a few times a second at most. Lines
// written through print_above() appear above it; clear() takes it away, so that what follows
// starts on a line of its own. Every write stops on a caught signal as `on_signal` says.
class TerminalLine {
 public:
  explicit TerminalLine(OnSignal on_signal);

  // Whether the line is shown, and its last drawing is old enough for another.
  bool due();

  // Draws `text` in place of the line there.
  Status draw(std::string_view text);

  // Writes `text` above the line, which comes back at the next drawing.
  Status print_above(std::string_view text);

  Status clear();

 private:
  bool shown_on_terminal_;
  bool drawn_ = false;
  OnSignal on_signal_;
  std::chrono::steady_clock::time_point next_draw_;
};

// "mm:ss" of `seconds`.
std::string minutes_and_seconds(std::uint64_t seconds);

}  // namespace tilegrab
