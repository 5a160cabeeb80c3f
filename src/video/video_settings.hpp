// video_settings.hpp - what a tilegrab-video run is asked for
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "decoder/decode_mode.hpp"
#include "input/sound_change.hpp"
#include "timeline/frame_rate.hpp"

namespace tilegrab {

enum class VideoQuality : std::uint8_t {
  // H.264 in 4:2:0 at twice the size, with each pixel doubled so that colour is never shared
  // between two of the screen's pixels: what players and sites take.
  Compact,
  // H.264 in RGB without loss at the screen's own size: every decoded frame equals the screen
  // byte for byte, for tests and archives. Many players do not decode it; Chromium does.
  Lossless,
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
  // The key, tempo and channel of the sound; at another tempo the picture keeps step with it.
  SoundChange sound_change;
  // Of the run of one song of a folder run: the descriptor its outcome record goes to
  // (library/song_outcome.hpp).
  std::optional<int> outcome_descriptor;
};

// The one text of what `request` asks of the picture and of the sound's key, tempo and channel,
// which a video's record holds so that a folder run remakes a video made otherwise:
// "mode=cdg picture=doubled frames=screens", "mode=cdeg picture=height-1080 frames=30000/1001",
// "... picture=lossless ...", and where the sound changes, its change after them,
// "... frames=screens key=+2 tempo=1 channel=both" (sound_change_text). The sound is recorded
// apart, as the file it came from.
std::string video_settings_text(const VideoRequest& request);

}  // namespace tilegrab
