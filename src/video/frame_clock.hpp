// frame_clock.hpp - where a screen that begins at a pack falls among the video's frames
#pragma once

#include <cstdint>
#include <optional>

namespace tilegrab {

// Players read 300 packs a second.
inline constexpr std::uint32_t kPacksPerSecond = 300;

// Frame indexes count in units of 1/rate() seconds: the video's time base. Without a frame rate
// a frame index is a pack index, so every screen's frame starts exactly at its first pack. With
// one, frame i shows the screen that is on at the middle of frame i, so a screen appears within
// half a frame of its first pack, and a screen shorter than a frame may not appear at all.
class FrameClock {
 public:
  explicit FrameClock(std::optional<std::uint32_t> frames_per_second)
      : frames_per_second_(frames_per_second) {}

  bool constant_rate() const { return frames_per_second_.has_value(); }
  std::uint32_t rate() const { return frames_per_second_.value_or(kPacksPerSecond); }

  // The first frame that shows a screen beginning at pack `pack`.
  std::uint64_t first_frame(std::uint64_t pack) const;

  // How many frames a video of `packs` packs has: to the nearest frame at a constant rate.
  std::uint64_t frame_count(std::uint64_t packs) const;

 private:
  std::optional<std::uint32_t> frames_per_second_;
};

}  // namespace tilegrab
