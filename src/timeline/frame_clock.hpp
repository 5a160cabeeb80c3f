// frame_clock.hpp - where a screen that begins at a pack falls among the video's frames
#pragma once

#include <cstdint>
#include <optional>

#include "decoder/pack.hpp"
#include "timeline/frame_rate.hpp"

namespace tilegrab {

// Frame times count in ticks of the video's time base. Without a frame rate a tick is a pack, so
// every screen's frame starts exactly at its first pack. With one a tick is a frame, and frame i
// shows the screen that is on at the middle of frame i, so a screen appears within half a frame
// of its first pack, and a screen shorter than a frame may not appear at all. A song played at
// another tempo F goes 300 F packs a second, pack k at k / (300 F) s, still a whole tick without
// a frame rate; spans of the video's own time (seek_points.hpp) count packs of 1/300 s.
class FrameClock {
 public:
  explicit FrameClock(std::optional<FrameRate> rate,
                      FrameRate packs_per_second = FrameRate{kPacksPerSecond, 1})
      : rate_(rate), packs_(packs_per_second) {}

  bool constant_rate() const { return rate_.has_value(); }

  // Ticks a second: the frame rate, or the packs.
  FrameRate ticks_per_second() const { return rate_.value_or(packs_); }

  // The first tick that shows a screen beginning at pack `pack`.
  std::uint64_t first_frame(std::uint64_t pack) const;

  // How many ticks a video of `packs` packs lasts: at a constant rate, enough whole frames to
  // last them all.
  std::uint64_t frame_count(std::uint64_t packs) const;

  // How many whole spans of `span_packs` packs of 1/300 s have passed at the start of tick `tick`.
  std::uint64_t spans_before(std::uint64_t tick, std::uint64_t span_packs) const;

  // The first tick that starts at or after the start of span number `span` of `span_packs`
  // packs of 1/300 s.
  std::uint64_t span_start(std::uint64_t span, std::uint64_t span_packs) const;

 private:
  std::optional<FrameRate> rate_;
  FrameRate packs_;
};

// The packs a second of a song played `tempo_thousandths` / 1000 times as fast, in lowest terms.
FrameRate packs_per_second_at(std::uint32_t tempo_thousandths);

}  // namespace tilegrab
