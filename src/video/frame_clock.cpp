// frame_clock.cpp - where a screen that begins at a pack falls among the video's frames
#include "video/frame_clock.hpp"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tilegrab {
namespace {

// a * b / c rounded as `rounding` says, without overflow in between.
std::uint64_t scaled(std::uint64_t a, std::uint64_t b, std::uint64_t c, AVRounding rounding) {
  return static_cast<std::uint64_t>(av_rescale_rnd(static_cast<std::int64_t>(a),
                                                   static_cast<std::int64_t>(b),
                                                   static_cast<std::int64_t>(c), rounding));
}

}  // namespace

// At f/s frames a second pack p is at 2 p f / (300 s) half frames. Frame i's middle is half frame
// 2 i + 1, so the first frame whose middle is not before the pack is i = ceil(2 p f / (300 s)) / 2
// (the middle after an odd half frame, the one at an even one, where it is itself a middle's).
std::uint64_t FrameClock::first_frame(std::uint64_t pack) const {
  if (!rate_) {
    return pack;
  }
  return scaled(pack, 2 * std::uint64_t{rate_->frames},
                std::uint64_t{kPacksPerSecond} * rate_->seconds, AV_ROUND_UP) /
         2;
}

std::uint64_t FrameClock::frame_count(std::uint64_t packs) const {
  if (!rate_) {
    return packs;
  }
  // packs * f / (300 s) frames, rounded up: the video lasts no less than the song, whose final
  // screen the last frame shows.
  return scaled(packs, rate_->frames, std::uint64_t{kPacksPerSecond} * rate_->seconds, AV_ROUND_UP);
}

std::uint64_t FrameClock::spans_before(std::uint64_t tick, std::uint64_t span_packs) const {
  const FrameRate ticks = ticks_per_second();
  // Tick t starts at t * 300 s / f packs.
  return scaled(tick, std::uint64_t{kPacksPerSecond} * ticks.seconds,
                std::uint64_t{ticks.frames} * span_packs, AV_ROUND_DOWN);
}

}  // namespace tilegrab
