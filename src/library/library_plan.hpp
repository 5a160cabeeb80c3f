// library_plan.hpp - what a folder run does with each song: its video, and whether it is made
//
// The plan is made before any song's run starts and changes nothing on disk: which songs there
// are, where each one's video goes, and which are up to date or cannot be made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "library/library_request.hpp"
#include "library/song_walk.hpp"

namespace tilegrab {

enum class PlannedAction : std::uint8_t {
  make,
  skip,    // its video is newer than the song and than its sound
  refuse,  // it cannot be made: `refusal` says why
};

struct PlannedSong {
  LibrarySong song;
  std::string video;  // the video's path; empty where the song is refused
  PlannedAction action = PlannedAction::make;
  std::string refusal;
  // The song's length in packs (a zip's by its .cdg member), for the order in which the songs
  // start; a song whose length cannot be told counts as none, and starts last.
  std::uint64_t packs = 0;
};

// The plan for `songs`, as find_songs() gives them for `request.paths`, in their order. A song's
// video goes beside it, or under `request.out_dir` in the folders the song lies in below its
// folder, named as the song with `request.extension`. A song is refused where its folder could
// not be read, where an earlier song makes the same video, or where a folder (or a link to one)
// has its video's name; it is skipped where its video is a
// regular file newer than the song and, unless `request.no_audio`, than the sound beside it
// (sound_beside.hpp). Fails only for want of memory.
Result<std::vector<PlannedSong>> plan_library(const LibraryRequest& request,
                                              std::vector<LibrarySong> songs);

}  // namespace tilegrab
