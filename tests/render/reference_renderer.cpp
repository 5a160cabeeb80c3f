// reference_renderer.cpp - a plain per-pixel renderer that tests compare the real one against
#include "render/reference_renderer.hpp"

#include "render/frame_image.hpp"

namespace tilegrab::testing {
namespace {

// Computes a whole RGB frame the slow way, so that tests have an expected value to compare with.
// reference_render walks the pixels row by row; for each one pixel_color asks plane_index for a
// palette index in both planes, then combines the two by display mode. random_state builds inputs
// for such comparisons from the caller's generator, so the same seed repeats the same states.
constexpr int kBorder = 12;
constexpr int kPictureRight = 300;
constexpr int kPictureBottom = 204;

bool in_border(int x, int y) {
  return x < kBorder || x >= kPictureRight || y < kBorder || y >= kPictureBottom;
}

std::uint8_t plane_index(const PlaneState& plane, const PixelMemory& pixels, int x, int y) {
  if (in_border(x, y)) {
    return static_cast<std::uint8_t>(plane.border_color);
  }
  // x is at least 12 here, so the unsigned subtraction cannot wrap. Taking off 6 rather than 12
  // leaves memory column 0 under the border: with no offset, x = 12 gives sx = 6, which is tile
  // column 1, pixel 0.
  const std::size_t sx = static_cast<std::size_t>(x) - 6 + plane.pixel_offset_x;
  const std::size_t sy = static_cast<std::size_t>(y) + plane.pixel_offset_y;
  return pixels.color_index((plane.origin_row + sy / 12) % 18, (plane.origin_column + sx / 6) % 50,
                            sy % 12, sx % 6);
}

std::uint8_t expand(std::uint8_t c) {
  return static_cast<std::uint8_t>(c * 16 + 8);
}
// Sums up to 15 follow the same steps as expand, so 15 gives 248; from 16 on the formula would
// leave the byte range, hence 255.
std::uint8_t mix(std::uint8_t p, std::uint8_t s) {
  const int sum = p + s;
  return sum >= 16 ? 255 : static_cast<std::uint8_t>(sum * 16 + 8);
}

Rgb pixel_color(const DisplayState& state, DecodeMode mode, int x, int y) {
  const std::uint8_t p = plane_index(state.planes[0], state.pixels[0], x, y);
  const std::uint8_t s = plane_index(state.planes[1], state.pixels[1], x, y);
  const Rgb& pp = state.planes[0].palette[p];
  const Rgb& sp = state.planes[1].palette[s];
  if (mode == DecodeMode::cdg || state.display_mode == DisplayMode::PrimaryOnly) {
    return Rgb{expand(pp.red), expand(pp.green), expand(pp.blue)};
  }
  switch (state.display_mode) {
    case DisplayMode::SecondaryOnly:
      return Rgb{expand(sp.red), expand(sp.green), expand(sp.blue)};
    case DisplayMode::Mixed:
      return Rgb{mix(pp.red, sp.red), mix(pp.green, sp.green), mix(pp.blue, sp.blue)};
    case DisplayMode::Color256:
      // With both indices at most 15, the entry is at most 15 + 16 * 15 = 255.
      return state.palette_256_rgb[p + 16 * s];
    case DisplayMode::PrimaryOnly:
      break;
  }
  return Rgb{expand(pp.red), expand(pp.green), expand(pp.blue)};
}

}  // namespace

std::vector<std::uint8_t> reference_render(const DisplayState& state, DecodeMode mode) {
  std::vector<std::uint8_t> frame;
  for (int y = 0; y < static_cast<int>(kFrameHeight); ++y) {
    for (int x = 0; x < static_cast<int>(kFrameWidth); ++x) {
      const Rgb color = pixel_color(state, mode, x, y);
      frame.push_back(color.red);
      frame.push_back(color.green);
      frame.push_back(color.blue);
    }
  }
  return frame;
}

DisplayState random_state(std::mt19937& random, DisplayMode display_mode) {
  const auto below = [&random](unsigned limit) {
    // The distribution draws unsigned because the standard does not allow it a byte type. limit
    // must be at least 1, or limit - 1 wraps.
    return static_cast<std::uint8_t>(std::uniform_int_distribution<unsigned>(0, limit - 1)(random));
  };
  DisplayState state;
  for (std::size_t plane = 0; plane < 2; ++plane) {
    for (std::uint8_t& byte : state.pixels[plane].bytes) {
      byte = below(256);
    }
    PlaneState& p = state.planes[plane];
    p.border_color = below(16);
    p.pixel_offset_x = below(6);
    p.pixel_offset_y = below(12);
    p.origin_column = below(50);
    p.origin_row = below(18);
    for (Rgb& color : p.palette) {
      color = Rgb{below(16), below(16), below(16)};
    }
  }
  for (Rgb& color : state.palette_256_rgb) {
    color = Rgb{below(256), below(256), below(256)};
  }
  state.display_mode = display_mode;
  return state;
}

}  // namespace tilegrab::testing
