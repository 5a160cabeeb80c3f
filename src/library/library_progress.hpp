// library_progress.hpp - how far a folder run has come, on one line of a terminal
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "common/result.hpp"
#include "library/terminal_line.hpp"

namespace tilegrab {

// "tilegrab-video: [#######             ] 5 of 13 songs, 1 failed, 01:23": the songs done (made,
// skipped or failed) of all and the time since the run began, on a terminal only (a
// TerminalLine). It goes on after a signal too, while the run waits for its songs' runs to end.
class LibraryProgress {
 public:
  explicit LibraryProgress(std::size_t songs);

  Status update(std::size_t done, std::size_t failed);
  Status print_above(std::string_view text) { return line_.print_above(text); }
  Status clear() { return line_.clear(); }

 private:
  TerminalLine line_;
  std::size_t songs_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tilegrab
