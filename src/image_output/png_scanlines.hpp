// png_scanlines.hpp - a frame as PNG scanlines: filter-type byte and Paeth-filtered row each
#pragma once

#include <cstdint>
#include <span>

#include "image_output/png_constants.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

// Writes the 216 scanlines of `pixels` to `scanlines`: each is the filter type 4 and the row
// filtered against the row above it, the row above the first counting as all zero.
void filter_scanlines(std::span<const std::uint8_t, kFrameBytes> pixels,
                      std::span<std::uint8_t, kImageDataBytes> scanlines);

}  // namespace tilegrab
