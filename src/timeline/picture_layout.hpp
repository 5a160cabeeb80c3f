// picture_layout.hpp - the size of the video's picture and where the screen sits in it
#pragma once

#include <cstdint>
#include <optional>

namespace tilegrab {

// The tallest picture --height takes: 8K television.
inline constexpr std::uint32_t kMaxPictureHeight = 4320;

// The screen (312 x 216 pixels, border included), each pixel made `scale` x `scale` picture
// pixels, with its top left corner at (left, top) of a picture of width x height. What lies
// around it shows the screen's border colour. Every number is even, as 4:2:0 needs, but the
// scale, which may be odd.
struct PictureLayout {
  int width = 0;
  int height = 0;
  int scale = 1;
  int left = 0;
  int top = 0;

  // The screen's own size, for the lossless video.
  static PictureLayout screen();
  // The screen at twice its size, and nothing around it.
  static PictureLayout doubled();
  // A 16:9 picture `height` pixels high (even, 216 or more) and as wide as 16:9 makes it, to an
  // even number, holding the screen at the largest whole scale that fits, centred.
  static PictureLayout wide(std::uint32_t height);

  // The screen's own width and height in the picture.
  int screen_width() const;
  int screen_height() const;
};

}  // namespace tilegrab
