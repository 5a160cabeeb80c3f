// progress_line.hpp - how far a long song has come, on one line of a terminal
#pragma once

#include <chrono>
#include <cstdint>

#include "common/result.hpp"

namespace tilegrab {

// Shown only when standard error is a terminal, from the first screen on, and redrawn a few
// times a second at most:
// "tilegrab-video: 01:23 of 04:05 (33%)". clear() takes it away again, so that a finished run
// leaves nothing on the screen and a failure's report starts on a line of its own.
class ProgressLine {
 public:
  explicit ProgressLine(std::uint64_t total_packs);

  Status update(std::uint64_t pack);
  Status clear();

 private:
  bool shown_on_terminal_;
  bool drawn_ = false;
  std::uint64_t total_packs_;
  std::chrono::steady_clock::time_point next_draw_;
};

}  // namespace tilegrab
