// png_scanlines.hpp - an RGB image as PNG scanlines: filter-type byte and Paeth-filtered row each
#pragma once

#include <cstdint>
#include <span>

#include "image_output/image_size.hpp"
#include "image_output/png_constants.hpp"

namespace tilegrab {

// Writes the scanlines of `pixels`, an image of `size` (size.bytes() bytes), to `scanlines`
// (scanlines_bytes(size) bytes): each is the filter type 4 and the row filtered against the row
// above it, the row above the first counting as all zero.
void filter_scanlines(ImageSize size, std::span<const std::uint8_t> pixels,
                      std::span<std::uint8_t> scanlines);

}  // namespace tilegrab
