// tile_pixels.hpp - pixels of tile memory set bit by bit, apart from the decoder's tile code
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/pixel_memory.hpp"

namespace tilegrab::testing {

// Sets one pixel's colour index (0-15) bit-plane by bit-plane, the way the tile layout defines it.
void set_color_index(PixelMemory& pixels, std::size_t tile_row, std::size_t tile_column,
                     std::size_t pixel_row, std::size_t pixel_column, std::uint8_t color);

}  // namespace tilegrab::testing
