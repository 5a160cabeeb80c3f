// video_settings.hpp - what a tilegrab-video run is asked for
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decoder/decode_mode.hpp"

namespace tilegrab {

enum class VideoQuality : std::uint8_t {
  // H.264 in 4:2:0 at twice the size, with each pixel doubled so that colour is never shared
  // between two of the screen's pixels: what players and sites take.
  Compact,
  // H.264 in RGB without loss at the screen's own size: every decoded frame equals the screen
  // byte for byte, for tests and archives. Many players do not decode it; Chromium does.
  Lossless,
};

// A rate of `frames` frames every `seconds` seconds, in lowest terms: 30000/1001 for 29.97.
struct FrameRate {
  std::uint32_t frames = 0;
  std::uint32_t seconds = 1;

  friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

struct VideoRequest {
  std::string input_path;   // the .cdg file, raw bytes as given
  std::string output_path;  // the video; its extension chooses the container
  // The sound: the file named with --audio; none with --no-audio; otherwise the one beside the
  // song, if there is one (sound_beside.hpp).
  std::optional<std::string> audio_path;
  bool no_audio = false;
  DecodeMode mode = DecodeMode::cdg;
  VideoQuality quality = VideoQuality::Compact;
  // Frames a second for a constant rate; none for one frame per screen, each at its first pack.
  std::optional<FrameRate> frames_per_second;
  // The picture's height in a 16:9 frame, the screen scaled by a whole number and centred; none
  // for the screen at twice its size.
  std::optional<std::uint32_t> height;
};

// A run over folders of songs (and songs named beside them): every song's video made by a run
// of this program of its own, with the options that apply to one song.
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
