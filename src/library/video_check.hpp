// video_check.hpp - whether a song's video is still the one its song, sound and settings make
//
// Decided by the record the video holds (video_record.hpp), never by the files' times: a song
// or sound whose stamp is the recorded one is unchanged; one of another stamp is read and its
// digest compared. So a song put back with its old times, or a sound added with an old time, is
// a change, and a file only touched is not.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "input/sound_rule.hpp"
#include "library/library_request.hpp"
#include "library/song_walk.hpp"

namespace tilegrab {

// Why a video is made, or that it is not.
enum class VideoState : std::uint8_t {
  up_to_date,
  missing,         // no video yet
  no_record,       // a video without a record (of a version before records, or another program)
  other_settings,  // made with other settings
  song_changed,
  sound_changed,
  sound_added,  // made without sound, and the song has one now
  sound_gone,   // made with a sound that is no longer there
  forced,       // --force
};

// The words for why a video is made ("the song has changed"); "up to date" for one that is not.
std::string_view video_state_words(VideoState state);

// The sound a song takes, by the rule of its folder (or its zip).
struct PlannedSound {
  enum class Kind : std::uint8_t {
    none,
    file,    // `path`
    in_zip,  // the zip's own, as its record says
    // A zip not yet made: its own sound where it holds one, else `path` (or none) beside it.
    zip_or_file,
  };
  Kind kind = Kind::none;
  std::string path;
};

struct VideoCheck {
  VideoState state = VideoState::missing;
  PlannedSound sound;
};

// Checks songs' videos as a run of `request` would make them; each folder is listed once for
// all its songs.
class VideoChecker {
 public:
  explicit VideoChecker(const LibraryRequest& request) : request_(request) {}

  // The state of the video at `video` of `song`, and the sound the song takes.
  VideoCheck check(const LibrarySong& song, const std::string& video);

 private:
  const SoundIndex& sounds_of_folder(const std::string& song_path);

  const LibraryRequest& request_;
  std::map<std::string, SoundIndex> folders_;
};

}  // namespace tilegrab
