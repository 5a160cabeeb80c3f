// library_progress.hpp - how far a folder run has come, on one line of a terminal
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/result.hpp"
#include "library/terminal_line.hpp"

namespace tilegrab {

// "tilegrab-video: [#######             ] 5 of 13 songs, 1 failed, 01:23, 04:10 left": the songs
// to make that are done (made or failed) of all, the bar by their packs (a song's work grows
// with its length), the time since the run began and, once a song is done, the time left at the
// rate of the packs done so far; on a terminal only (a TerminalLine). It goes on after a signal
// too, while the run waits for its songs' runs to end.
class LibraryProgress {
 public:
  LibraryProgress(std::size_t songs, std::uint64_t packs);

  Status update(std::size_t done, std::uint64_t packs_done, std::size_t failed);
  Status print_above(std::string_view text) { return line_.print_above(text); }
  Status clear() { return line_.clear(); }

 private:
  TerminalLine line_;
  std::size_t songs_;
  std::uint64_t packs_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tilegrab
