// frame_clock.hpp - where a screen that begins at a pack falls among the video's frames
#pragma once

#include <cstdint>
#include <optional>

#include "decoder/pack.hpp"
#include "video/video_settings.hpp"

namespace tilegrab {

// Frame times count in ticks of the video's time base. Without a frame rate a tick is a pack, so
// every screen's frame starts exactly at its first pack. With one a tick is a frame, and frame i
// shows the screen that is on at the middle of frame i, so a screen appears within half a frame
// of its first pack, and a screen shorter than a frame may not appear at all.
class FrameClock {
 public:
  explicit FrameClock(std::optional<FrameRate> rate) : rate_(rate) {}

  bool constant_rate() const { return rate_.has_value(); }

  // Ticks a second: the frame rate, or 300 packs.
  FrameRate ticks_per_second() const { return rate_.value_or(FrameRate{kPacksPerSecond, 1}); }

  // The first tick that shows a screen beginning at pack `pack`.
  std::uint64_t first_frame(std::uint64_t pack) const;

  // How many ticks a video of `packs` packs lasts: at a constant rate, enough whole frames to
  // last them all.
  std::uint64_t frame_count(std::uint64_t packs) const;

  // How many whole spans of `span_packs` packs have passed at the start of tick `tick`.
  std::uint64_t spans_before(std::uint64_t tick, std::uint64_t span_packs) const;

 private:
  std::optional<FrameRate> rate_;
};

}  // namespace tilegrab
