// frame_clock.cpp - where a screen that begins at a pack falls among the video's frames
#include "timeline/frame_clock.hpp"

#include <numeric>

#include "input/sound_change.hpp"

namespace tilegrab {
namespace {

// A count of packs or ticks times a rate's terms (nine digits each, times the tempo's) can pass
// 64 bits before it is divided, long before the quotient, a count of frames or spans, would.
// GCC and clang both have the type.
__extension__ typedef unsigned __int128 WideProduct;

enum class Rounding : std::uint8_t { down, up };

// a * b / c rounded as `rounding` says, exactly: the product is not cut to 64 bits.
std::uint64_t scaled(std::uint64_t a, std::uint64_t b, std::uint64_t c, Rounding rounding) {
  const WideProduct product = WideProduct{a} * b;
  const WideProduct dividend = rounding == Rounding::up ? product + (c - 1) : product;
  return static_cast<std::uint64_t>(dividend / c);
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
                std::uint64_t{packs_.frames} * rate_->seconds, Rounding::up) /
         2;
}

std::uint64_t FrameClock::frame_count(std::uint64_t packs) const {
  if (!rate_) {
    return packs;
  }
  // packs * f Q / (P s) frames, rounded up: the video lasts no less than the song, whose final
  // screen the last frame shows.
  return scaled(packs, std::uint64_t{rate_->frames} * packs_.seconds,
                std::uint64_t{packs_.frames} * rate_->seconds, Rounding::up);
}

std::uint64_t FrameClock::spans_before(std::uint64_t tick, std::uint64_t span_packs) const {
  const FrameRate ticks = ticks_per_second();
  // Tick t starts at t * 300 s / f packs.
  return scaled(tick, std::uint64_t{kPacksPerSecond} * ticks.seconds,
                std::uint64_t{ticks.frames} * span_packs, Rounding::down);
}

std::uint64_t FrameClock::span_start(std::uint64_t span, std::uint64_t span_packs) const {
  const FrameRate ticks = ticks_per_second();
  // The span starts at span * span_packs / 300 s, tick span * span_packs * f / (300 s).
  return scaled(span * span_packs, ticks.frames, std::uint64_t{kPacksPerSecond} * ticks.seconds,
                Rounding::up);
}

FrameRate packs_per_second_at(std::uint32_t tempo_thousandths) {
  const std::uint32_t packs = kPacksPerSecond * tempo_thousandths;
  const std::uint32_t common = std::gcd(packs, kTempoScale);
  return FrameRate{packs / common, kTempoScale / common};
}

}  // namespace tilegrab
