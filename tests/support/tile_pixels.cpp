// tile_pixels.cpp - pixels of tile memory set bit by bit, apart from the decoder's tile code
#include "support/tile_pixels.hpp"

namespace tilegrab::testing {

void set_color_index(PixelMemory& pixels, std::size_t tile_row, std::size_t tile_column,
                     std::size_t pixel_row, std::size_t pixel_column, std::uint8_t color) {
  const auto bit = static_cast<std::uint8_t>(1U << (kTileWidth - 1 - pixel_column));
  for (std::size_t k = 0; k < kBitPlanes; ++k) {
    std::uint8_t& byte = pixels.bytes[tile_row * kTileRowBytes + tile_column * kTileBytes +
                                      k * kTileHeight + pixel_row];
    byte = static_cast<std::uint8_t>(((color >> k) & 1U) != 0 ? (byte | bit) : (byte & ~bit));
  }
}

}  // namespace tilegrab::testing
