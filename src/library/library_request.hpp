// library_request.hpp - what a run over folders of songs is asked for
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tilegrab {

// A run over folders of songs (and songs named beside them): every song's video made by a run
// of the program of its own, with the options that apply to one song.
struct LibraryRequest {
  std::vector<std::string> paths;  // folders and songs, raw bytes as given, in the given order
  // The options of each song's run as the command line gave them ("--mode=cdeg", "--lossless"),
  // in the given order.
  std::vector<std::string> song_options;
  std::string extension = "mp4";       // of every video: mp4, mkv or mov
  std::optional<std::string> out_dir;  // where the videos go, mirroring the folders; or beside
  std::optional<std::size_t> jobs;     // songs at once; chosen from the processors when none
  bool no_audio = false;
};

}  // namespace tilegrab
