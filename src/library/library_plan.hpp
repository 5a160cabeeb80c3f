// library_plan.hpp - what a folder run does with each song: its video, and whether it is made
//
// The plan is made before any song's run starts and changes nothing on disk: which songs there
// are, where each one's video goes, and which are up to date, duplicates, or cannot be made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "library/library_request.hpp"
#include "library/song_walk.hpp"
#include "library/video_check.hpp"

namespace tilegrab {

enum class PlannedAction : std::uint8_t {
  make,
  skip,          // its video is up to date
  refuse,        // it cannot be made: `reason` says why
  duplicate,     // the same song as a zip and a pair: the other makes the video; `reason` names it
  not_followed,  // a link that leads out of the folder or into a loop: `reason` says which
};

struct PlannedSong {
  LibrarySong song;
  std::string video;  // the video's path; empty where none is made for it
  PlannedAction action = PlannedAction::make;
  VideoState state = VideoState::missing;  // why it is made, or that it is up to date
  PlannedSound sound;                      // the sound it takes, where it is made or skipped
  std::string reason;
  // The packs of a song to be made (a zip's by its .cdg member, song_length.hpp), for the order
  // in which the songs start and the progress; none where its length cannot be told.
  std::uint64_t packs = 0;
};

struct LibraryPlan {
  std::vector<PlannedSong> songs;  // of this shard, in the order found
  std::size_t in_other_shards = 0;
};

// The part of a library that the song at `below` (its path below its folder) lies in: a hash
// of that path without its extension, so that a song's zip and its pair, which make one video,
// lie in one part, and every machine that mounts the library anywhere splits it alike.
std::uint32_t song_shard(std::string_view below, std::uint32_t count);

// The plan for `found`, as find_songs() gives them for `request.paths`, in their order, of
// `request.shard` alone. A song's video goes beside it, or under `request.out_dir` in its place
// and the folders the song lies in below its folder, named as the song with the mark of
// `request.sound_change` and `request.extension` ("Song [key +2].mp4", sound_change_name_mark).
// Of a zip and a .cdg file that would make one video, `request.prefer` makes it and the other is
// a duplicate; of two songs of one form, the second is refused. A song is refused too where a
// folder (or a link to one) has its video's name; it is skipped where its video is up to date
// (video_check.hpp). Fails only for want of memory.
Result<LibraryPlan> plan_library(const LibraryRequest& request, std::vector<LibrarySong> found);

}  // namespace tilegrab
