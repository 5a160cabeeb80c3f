// library_progress.hpp - how far a library has come, on one line of a terminal
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "common/result.hpp"

namespace tilegrab {

// Shown only when standard error is a terminal, and redrawn a few times a second at most:
// "tilegrab-video: [#######             ] 5 of 13 songs, 1 failed, 01:23", the songs done
// (made, skipped or failed) of all and the time since the run began. Lines written through
// print_above() appear above it; clear() takes it away, so that the summary starts on a line of
// its own.
class LibraryProgress {
 public:
  explicit LibraryProgress(std::size_t songs);

  Status update(std::size_t done, std::size_t failed);
  Status print_above(std::string_view text);
  Status clear();

 private:
  Status draw(std::size_t done, std::size_t failed);

  bool shown_on_terminal_;
  bool drawn_ = false;
  std::size_t songs_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point next_draw_;
};

}  // namespace tilegrab
