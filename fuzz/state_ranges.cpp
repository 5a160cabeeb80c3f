// state_ranges.cpp - checks that every field of a display state is inside its documented range
#include "state_ranges.hpp"

#include <algorithm>
#include <cstdint>

#include "fuzz_check.hpp"

namespace tilegrab::fuzzing {
namespace {

// An exclusive bound, compared with <, while the kMax constants below are inclusive and compared
// with <=.
constexpr std::uint64_t kColorIndexLimit = 16;  // plane colour indexes are 4 bits
constexpr std::uint8_t kMaxComponent4 = 15;     // plane palettes
constexpr std::uint8_t kMaxComponent6 = 63;     // palette_256 as loaded
constexpr std::uint8_t kMaxComponent8 = 252;    // palette_256_rgb, 4 x a 6-bit component
constexpr std::uint8_t kComponent8Step = 4;
constexpr std::uint8_t kPixelSpareBits = 0xC0;  // bits 6 and 7 of every pixel byte
constexpr std::uint8_t kLargestModeValue = 3;

bool components_at_most(const Rgb& color, std::uint8_t limit) {
  return color.red <= limit && color.green <= limit && color.blue <= limit;
}

// Aborts at the first property that fails, so the order of the checks decides which message is
// printed. It is meant for a plane at rest between packs, since a nonzero pixels_changed stops the
// run.
void check_plane(const PlaneState& plane) {
  // A default-constructed plane serves as the reference, so the channel flags are compared with
  // their initial value without repeating it here.
  const PlaneState initial;
  FUZZ_CHECK(plane.channel_enabled == initial.channel_enabled, "channel flags never change");
  FUZZ_CHECK(plane.border_color < kColorIndexLimit, "border_color is a 4-bit index");
  FUZZ_CHECK(plane.pixel_offset_x <= kMaxPixelOffsetX, "pixel_offset_x is at most 5");
  FUZZ_CHECK(plane.pixel_offset_y <= kMaxPixelOffsetY, "pixel_offset_y is at most 11");
  FUZZ_CHECK(plane.origin_column < kTileColumns, "origin_column is below 50");
  FUZZ_CHECK(plane.origin_row < kTileRows, "origin_row is below 18");
  for (const Rgb& color : plane.palette) {
    FUZZ_CHECK(components_at_most(color, kMaxComponent4), "plane palette components are 4-bit");
  }
  FUZZ_CHECK(plane.pixels_changed == 0, "pixels_changed is clear between packs");
}

// Every bit set anywhere in the memory; one pass the compiler vectorises.
std::uint8_t bits_in_use(const PixelMemory& pixels) {
  // OR keeps a bit once any byte has set it, so the caller tests the whole memory with one mask:
  // bytes 0x05 and 0x41 give 0x45, and 0x45 & 0xC0 is 0x40, a broken property. The result is 0
  // only when every byte is 0.
  std::uint8_t bits = 0;
  for (const std::uint8_t byte : pixels.bytes) {
    bits |= byte;
  }
  return bits;
}

bool all_black(const std::array<Rgb, kPalette256Size>& palette) {
  return std::all_of(palette.begin(), palette.end(),
                     [](const Rgb& color) { return color == Rgb{}; });
}

}  // namespace

void check_state_ranges(const DisplayState& state, DecodeMode mode) {
  for (const PlaneState& plane : state.planes) {
    check_plane(plane);
  }
  for (const Rgb& color : state.palette_256) {
    FUZZ_CHECK(components_at_most(color, kMaxComponent6), "palette_256 components are 6-bit");
  }
  for (const Rgb& color : state.palette_256_rgb) {
    FUZZ_CHECK(components_at_most(color, kMaxComponent8), "palette_256_rgb components are <= 252");
    // The upper bound alone would let through values that no 6-bit component gives: 250 is below
    // 252, but 250 % 4 is 2.
    FUZZ_CHECK(color.red % kComponent8Step == 0 && color.green % kComponent8Step == 0 &&
                   color.blue % kComponent8Step == 0,
               "palette_256_rgb components are 4 x a 6-bit value");
  }

  // The casts allow a numeric range test, which also catches a stored value that matches no
  // enumerator.
  const auto write_mode = static_cast<std::uint8_t>(state.write_mode);
  const auto display_mode = static_cast<std::uint8_t>(state.display_mode);
  FUZZ_CHECK(write_mode <= kLargestModeValue, "write_mode is one of its four values");
  FUZZ_CHECK(display_mode <= kLargestModeValue, "display_mode is one of its four values");
  // An implication written as an OR: any display mode other than Color256 passes at once, whatever
  // the write mode, while Color256 with Primary aborts.
  FUZZ_CHECK(state.display_mode != DisplayMode::Color256 ||
                 state.write_mode == WriteMode::NoWrite || state.write_mode == WriteMode::Both,
             "Color256 is combined only with NoWrite or Both");

  if (mode == DecodeMode::cdg) {
    FUZZ_CHECK(
        state.write_mode == WriteMode::Primary && state.display_mode == DisplayMode::PrimaryOnly,
        "mode cdg keeps the initial write and display modes");
    // Compares against a fresh plane, so this is stricter than check_plane: a border_color of 3 is
    // in range there but fails here in mode cdg.
    FUZZ_CHECK(state.planes[kSecondaryPlane] == PlaneState{}, "mode cdg never touches plane 1");
    FUZZ_CHECK(all_black(state.palette_256) && all_black(state.palette_256_rgb),
               "mode cdg never touches the 256-colour tables");
  }
}

void check_pixel_ranges(const DisplayState& state, DecodeMode mode) {
  for (const PixelMemory& pixels : state.pixels) {
    FUZZ_CHECK((bits_in_use(pixels) & kPixelSpareBits) == 0,
               "bits 6 and 7 of every pixel byte stay clear");
  }
  if (mode == DecodeMode::cdg) {
    // Stricter than the mask test above: a byte of 0x01 passes that one but fails here.
    FUZZ_CHECK(bits_in_use(state.pixels[kSecondaryPlane]) == 0, "mode cdg never touches pixels 1");
  }
}

}  // namespace tilegrab::fuzzing
