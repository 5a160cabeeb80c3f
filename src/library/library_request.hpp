// library_request.hpp - what a run over folders of songs is asked for
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/sound_change.hpp"

namespace tilegrab {

// Which of a song that lies in one folder both as a zip and as a .cdg file (and its sound) makes
// their video.
enum class PreferredForm : std::uint8_t { zip, pair };

// Part `index` (from 1) of `count` parts of the songs, as song_shard() splits them.
struct Shard {
  std::uint32_t index = 1;
  std::uint32_t count = 1;
};

// A run over folders of songs (and songs named beside them): every song's video made by a run
// of the program of its own, with the options that apply to one song.
struct LibraryRequest {
  std::vector<std::string> paths;  // folders and songs, raw bytes as given, in the given order
  // The options of each song's run as the command line gave them ("--mode=cdeg", "--lossless"),
  // in the given order.
  std::vector<std::string> song_options;
  // The one text of the settings those options give (the video's record holds it): a video
  // made with any other is made again.
  std::string settings;
  std::string extension = "mp4";       // of every video: mp4, mkv or mov
  std::optional<std::string> out_dir;  // where the videos go, mirroring the folders; or beside
  std::optional<std::size_t> jobs;     // songs at once; chosen from the processors when none
  bool no_audio = false;
  bool force = false;    // every video made again, up to date or not
  bool dry_run = false;  // what would be done, said on standard output; nothing made
  PreferredForm prefer = PreferredForm::zip;
  std::optional<std::string> log;  // the file of JSON lines, one for each song
  std::optional<Shard> shard;
  // What every song's run changes, which each video's name shows (sound_change_name_mark).
  SoundChange sound_change;
};

}  // namespace tilegrab
