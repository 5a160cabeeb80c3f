// image_size.hpp - the size of an RGB image, as the PNG writer takes its pixels
#pragma once

#include <cstddef>

namespace tilegrab {

// Red, green and blue, one byte each: the only pixel format written.
inline constexpr std::size_t kRgbPixelBytes = 3;

// An image of `width` x `height` pixels, its bytes in rows from the top, each row left to right
// with no padding after it.
struct ImageSize {
  std::size_t width = 0;
  std::size_t height = 0;

  constexpr std::size_t row_bytes() const { return width * kRgbPixelBytes; }
  constexpr std::size_t bytes() const { return row_bytes() * height; }

  bool operator==(const ImageSize&) const = default;
};

}  // namespace tilegrab
