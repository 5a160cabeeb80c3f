// library_summary.hpp - the lines that end a folder run: the songs made, skipped and failed
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "library/library_plan.hpp"

namespace tilegrab {

// Where a folder run left a song.
struct SongResult {
  enum class State : std::uint8_t { not_made, made, skipped, failed };
  State state = State::not_made;
  bool without_sound = false;  // of a song made
  std::string failure;         // of a song failed: its report's message line
};

// The summary of a run over `songs` that left each as `results` says (one for each, in the same
// order): "tilegrab-video: 3 converted (1 without sound), 2 skipped, 1 failed", with ", 4 not
// made" where some were not, after "interrupted by SIGINT: " where `interrupting_signal` ended
// the run; then a line for each failed song with its failure. The songs without sound go
// unsaid where `no_audio` asked for none.
std::string library_summary(std::span<const PlannedSong> songs, std::span<const SongResult> results,
                            int interrupting_signal, bool no_audio);

}  // namespace tilegrab
