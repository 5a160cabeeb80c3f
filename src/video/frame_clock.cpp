// frame_clock.cpp - where a screen that begins at a pack falls among the video's frames
#include "video/frame_clock.hpp"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <numeric>

#include "input/sound_change.hpp"

namespace tilegrab {
namespace {

// a * b / c rounded as `rounding` says, without overflow in between.
std::uint64_t scaled(std::uint64_t a, std::uint64_t b, std::uint64_t c, AVRounding rounding) {
  return static_cast<std::uint64_t>(av_rescale_rnd(static_cast<std::int64_t>(a),
                                                   static_cast<std::int64_t>(b),
                                                   static_cast<std::int64_t>(c), rounding));
}

}  // namespace

// At f/s frames a second and P/Q packs a second, pack p is at 2 p f Q / (P s) half frames. Frame
// i's middle is half frame 2 i + 1, so the first frame whose middle is not before the pack is
// i = ceil(2 p f Q / (P s)) / 2 (the middle after an odd half frame, the one at an even one, where
// it is itself a middle's).
std::uint64_t FrameClock::first_frame(std::uint64_t pack) const {
  if (!rate_) {
    return pack;
  }
  return scaled(pack, 2 * std::uint64_t{rate_->frames} * packs_.seconds,
                std::uint64_t{packs_.frames} * rate_->seconds, AV_ROUND_UP) /
         2;
}

std::uint64_t FrameClock::frame_count(std::uint64_t packs) const {
  if (!rate_) {
    return packs;
  }
  // packs * f Q / (P s) frames, rounded up: the video lasts no less than the song, whose final
  // screen the last frame shows.
  return scaled(packs, std::uint64_t{rate_->frames} * packs_.seconds,
                std::uint64_t{packs_.frames} * rate_->seconds, AV_ROUND_UP);
}

std::uint64_t FrameClock::spans_before(std::uint64_t tick, std::uint64_t span_packs) const {
  const FrameRate ticks = ticks_per_second();
  // Tick t starts at t * 300 s / f packs.
  return scaled(tick, std::uint64_t{kPacksPerSecond} * ticks.seconds,
                std::uint64_t{ticks.frames} * span_packs, AV_ROUND_DOWN);
}

std::uint64_t FrameClock::span_start(std::uint64_t span, std::uint64_t span_packs) const {
  const FrameRate ticks = ticks_per_second();
  // The span starts at span * span_packs / 300 s, tick span * span_packs * f / (300 s).
  return scaled(span * span_packs, ticks.frames, std::uint64_t{kPacksPerSecond} * ticks.seconds,
                AV_ROUND_UP);
}

FrameRate packs_per_second_at(std::uint32_t tempo_thousandths) {
  const std::uint32_t packs = kPacksPerSecond * tempo_thousandths;
  const std::uint32_t common = std::gcd(packs, kTempoScale);
  return FrameRate{packs / common, kTempoScale / common};
}

}  // namespace tilegrab
