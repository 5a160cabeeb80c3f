// tile_index_rows.hpp - the colour indexes of a row of tiles, pixel row by pixel row
#pragma once

#include <cstddef>
#include <cstdint>

namespace tilegrab {

// For the kVisibleTileColumns memory tiles of one memory tile row (`tile_row_bytes` is its
// tile 0) from column `first_tile_column` on, wrapping from 49 to 0: writes pixel row y of tile t
// as six colour indexes to out + y * stride + 6 * t, for all twelve pixel rows, each followed by
// two spare bytes that the next tile overwrites. A pixel's index is bit 5 - x of its row byte in
// each of the four bit-planes, bit-plane k giving bit k.
void write_tile_index_rows(const std::uint8_t* tile_row_bytes, std::size_t first_tile_column,
                           std::uint8_t* out, std::size_t stride);

}  // namespace tilegrab
