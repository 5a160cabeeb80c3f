// library_summary.hpp - the lines that end a folder run: how many songs went which way
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "library/library_plan.hpp"
#include "library/song_outcome.hpp"

namespace tilegrab {

// Where a folder run left a song.
struct SongResult {
  enum class State : std::uint8_t {
    not_made,  // its run never started, or a signal ended it
    made,
    skipped,  // up to date
    duplicate,
    failed,
    not_followed,
    planned,  // --dry-run: it would be made
  };
  State state = State::not_made;
  std::optional<OutcomeSound> sound;  // of a song made: the sound its run took
  std::string failure;                // of a song failed: its report's message line
  double seconds = 0;                 // of a song whose run ended
};

// The results a run starts from: those the plan has decided for each of `songs`, and for
// `dry_run` the songs to make as planned.
std::vector<SongResult> results_of_plan(std::span<const PlannedSong> songs, bool dry_run);

// The summary of a run over `plan` that left each of its songs as `results` says (one for each,
// in the same order): "tilegrab-video: 3 converted (1 without sound), 2 skipped, 1 failed", with
// ", 1 duplicate", ", 2 not followed", ", 4 not made" and ", 17 in other shards" where there are
// some, "dry run: " and "to convert" for `dry_run`, after "interrupted by SIGINT: " where
// `interrupting_signal` ended the run; then a line for each failed song with its failure. Every
// path found is in one of the counts. The songs without sound go unsaid where `no_audio` asked
// for none.
std::string library_summary(const LibraryPlan& plan, std::span<const SongResult> results,
                            int interrupting_signal, bool no_audio, bool dry_run);

}  // namespace tilegrab
