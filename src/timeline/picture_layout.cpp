// picture_layout.cpp - the size of the video's picture and where the screen sits in it
#include "timeline/picture_layout.hpp"

#include <algorithm>

#include "render/frame_image.hpp"

namespace tilegrab {
namespace {

// Computes picture sizes and the screen's place in them in whole pixels; the wide layout fixes its
// scale before its margins, which depend on it.
constexpr int kScreenWidth = static_cast<int>(kFrameWidth);
constexpr int kScreenHeight = static_cast<int>(kFrameHeight);
constexpr int kWideWidth = 16;
constexpr int kWideHeight = 9;

// Clears the lowest bit, so an odd margin loses one pixel: 35 becomes 34.
int even_below(int value) {
  return value & ~1;
}

}  // namespace

PictureLayout PictureLayout::screen() {
  return {kScreenWidth, kScreenHeight, 1, 0, 0};
}

PictureLayout PictureLayout::doubled() {
  return {2 * kScreenWidth, 2 * kScreenHeight, 2, 0, 0};
}

PictureLayout PictureLayout::wide(std::uint32_t height) {
  PictureLayout layout;
  layout.height = static_cast<int>(height);
  // The nearest even width: 2 * round(height * 8 / 9).
  layout.width = 2 * ((layout.height * kWideWidth + kWideHeight) / (2 * kWideHeight));
  // Division drops remainders, so the screen never outgrows the picture: 1080 gives min(5, 6) = 5,
  // while a height under 216 would give 0.
  layout.scale = std::min(layout.height / kScreenHeight, layout.width / kScreenWidth);
  layout.left = even_below((layout.width - layout.screen_width()) / 2);
  // At height 218 the margin of 1 becomes 0, leaving both spare rows below.
  layout.top = even_below((layout.height - layout.screen_height()) / 2);
  return layout;
}

int PictureLayout::screen_width() const {
  return kScreenWidth * scale;
}

int PictureLayout::screen_height() const {
  return kScreenHeight * scale;
}

}  // namespace tilegrab
