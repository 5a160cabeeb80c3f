// song_lines.hpp - the lines a folder run writes of its songs: what each was made with, or why not
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "library/library_plan.hpp"
#include "library/song_outcome.hpp"

namespace tilegrab {

// "tilegrab-video: "lib/Song.cdg": its video "lib/Song.mp4" is a folder", and a line feed.
std::string song_line(const PlannedSong& song, std::string_view text);

// The line of a song made: its video and its sound, as its run names it:
//   tilegrab-video: "lib/Song.cdg" -> "lib/Song.mp4", sound from "lib/Song.mp3"
//   tilegrab-video: "lib/Zipped.zip" -> "lib/Zipped.mp4", sound from "Zipped.mp3" in its zip
//   tilegrab-video: "lib/Quiet.cdg" -> "lib/Quiet.mp4", without sound
std::string made_line(const PlannedSong& song, const std::optional<OutcomeSound>& sound);

// The line of --dry-run for `song`, on standard output: what a run would do with it, and why.
//   make "lib/Song.cdg" -> "lib/Song.mp4", sound from "lib/Song.mp3" (no video yet)
//   skip "lib/Quiet.cdg" -> "lib/Quiet.mp4", without sound (up to date)
//   fail "lib/x.cdg": its video "lib/x.mp4" is a folder
//   duplicate "lib/Song.cdg": a duplicate of "lib/Song.zip", which --prefer zip takes
//   not followed "lib/out.cdg": a symbolic link to a song outside "lib"
std::string dry_run_line(const PlannedSong& song);

// The sound a song takes, as the log names it: the file, or the member of its zip; none where
// it takes none or where a run has yet to find which.
std::optional<std::string_view> planned_sound_name(const PlannedSound& sound);

}  // namespace tilegrab
