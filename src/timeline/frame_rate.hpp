// frame_rate.hpp - a rate of frames a second as a fraction, the way the video's clock counts it
#pragma once

#include <cstdint>

namespace tilegrab {

// A rate of `frames` frames every `seconds` seconds, in lowest terms: 30000/1001 for 29.97.
struct FrameRate {
  std::uint32_t frames = 0;
  std::uint32_t seconds = 1;

  friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

}  // namespace tilegrab
