// frame_clock.cpp - where a screen that begins at a pack falls among the video's frames
#include "video/frame_clock.hpp"

namespace tilegrab {

// In units of 1/(2 * 300 * rate) seconds, so that pack times, frame times and the middles of
// frames are all whole numbers: pack p is at 2 * p * rate, the middle of frame i at
// (2 * i + 1) * 300. The first frame whose middle is not before pack p is
// ceil((2 * p * rate - 300) / 600).
std::uint64_t FrameClock::first_frame(std::uint64_t pack) const {
  if (!frames_per_second_) {
    return pack;
  }
  const std::uint64_t pack_time = 2 * pack * *frames_per_second_;
  if (pack_time <= kPacksPerSecond) {
    return 0;
  }
  constexpr std::uint64_t kFrameUnits = 2 * kPacksPerSecond;
  return (pack_time - kPacksPerSecond + kFrameUnits - 1) / kFrameUnits;
}

std::uint64_t FrameClock::frame_count(std::uint64_t packs) const {
  if (!frames_per_second_) {
    return packs;
  }
  // packs * rate / 300 frames, rounded half up.
  return (2 * packs * *frames_per_second_ + kPacksPerSecond) / (2 * kPacksPerSecond);
}

}  // namespace tilegrab
