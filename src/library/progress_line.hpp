// progress_line.hpp - how far a long song has come, on one line of a terminal
#pragma once

#include <cstdint>

#include "common/result.hpp"
#include "library/terminal_line.hpp"

namespace tilegrab {

// "tilegrab-video: 01:23 of 04:05 (33%)", from the first screen on, on a terminal only (a
// TerminalLine). clear() takes it away again, so that a finished run leaves nothing on the
// screen and a failure's report starts on a line of its own.
class ProgressLine {
 public:
  explicit ProgressLine(std::uint64_t total_packs);

  Status update(std::uint64_t pack);
  Status clear() { return line_.clear(); }

 private:
  TerminalLine line_;
  std::uint64_t total_packs_;
};

}  // namespace tilegrab
