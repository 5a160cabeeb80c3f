// frame_properties.cpp - what every rendered frame shows, whatever state it came from
#include "frame_properties.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"

namespace tilegrab::fuzzing {
namespace {

// Checks a finished frame without knowing the state behind it, using the top left pixel as the
// reference for the whole border band. A second check, on the component values, applies to mode
// cdg alone.
constexpr std::size_t kBorderPixels = 12;
constexpr std::uint8_t kComponentLowBits = 0x0F;
constexpr std::uint8_t kWidenedLowBits = 8;  // a 4-bit component c is shown as c * 16 + 8

// With a band of 12, x = 11 is border and x = 12 is not; on the right the band starts at
// kFrameWidth - 12.
bool in_border(std::size_t x, std::size_t y) {
  return x < kBorderPixels || x >= kFrameWidth - kBorderPixels || y < kBorderPixels ||
         y >= kFrameHeight - kBorderPixels;
}

}  // namespace

void check_frame(const FrameImage& frame, DecodeMode mode) {
  const auto bytes = frame.bytes();
  const auto pixel = [&](std::size_t x, std::size_t y) {
    return bytes.subspan((y * kFrameWidth + x) * kBytesPerPixel, kBytesPerPixel);
  };
  const auto corner = pixel(0, 0);
  for (std::size_t y = 0; y < kFrameHeight; ++y) {
    for (std::size_t x = 0; x < kFrameWidth; ++x) {
      if (in_border(x, y)) {
        const auto here = pixel(x, y);
        FUZZ_CHECK(std::equal(here.begin(), here.end(), corner.begin()),
                   "the border band has a single colour");
      }
    }
  }
  if (mode == DecodeMode::cdg) {
    // Component 5 shows as 5 * 16 + 8 = 88, or 0x58. The high four bits may hold anything, so only
    // the low four are compared.
    FUZZ_CHECK(std::all_of(bytes.begin(), bytes.end(),
                           [](std::uint8_t component) {
                             return (component & kComponentLowBits) == kWidenedLowBits;
                           }),
               "mode cdg shows 4-bit components widened as c * 16 + 8");
  }
}

}  // namespace tilegrab::fuzzing
