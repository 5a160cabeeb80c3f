// video_settings.hpp - what a tilegrab-video run is asked for
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "decoder/decode_mode.hpp"

namespace tilegrab {

enum class VideoQuality : std::uint8_t {
  // H.264 in 4:2:0 at twice the size, with each pixel doubled so that colour is never shared
  // between two of the screen's pixels: what players and sites take.
  Compact,
  // H.264 in RGB without loss at the screen's own size: every decoded frame equals the screen
  // byte for byte, for tests and archives. Fewer players take it.
  Lossless,
};

struct VideoRequest {
  std::string input_path;   // the .cdg file, raw bytes as given
  std::string output_path;  // the video; its extension chooses the container
  std::optional<std::string> audio_path;
  DecodeMode mode = DecodeMode::cdg;
  VideoQuality quality = VideoQuality::Compact;
  // Frames a second for a constant rate; none for one frame per screen, each at its first pack.
  std::optional<std::uint32_t> frames_per_second;
};

}  // namespace tilegrab
