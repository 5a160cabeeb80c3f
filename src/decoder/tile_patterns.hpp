// tile_patterns.hpp - prepared 48-byte tiles and per-colour bit-plane masks
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decoder/pixel_memory.hpp"

namespace tilegrab {

inline constexpr std::size_t kColorCount = 16;  // 4-bit colour indexes

using Tile = std::array<std::uint8_t, kTileBytes>;

// kColorBitPlaneMasks[c][k] is a full row (0x3F) when bit k of colour c is set, else 0. A tile row
// byte of bit-plane k for a solid colour c is exactly this mask.
inline constexpr auto kColorBitPlaneMasks = [] {
  std::array<std::array<std::uint8_t, kBitPlanes>, kColorCount> masks{};
  for (std::size_t color = 0; color < kColorCount; ++color) {
    for (std::size_t bit_plane = 0; bit_plane < kBitPlanes; ++bit_plane) {
      masks[color][bit_plane] = ((color >> bit_plane) & 1U) != 0 ? kTileRowBitsMask : 0;
    }
  }
  return masks;
}();

// kSolidTiles[c] is a whole tile of colour c, the pattern MemoryPreset and the scroll fills store.
alignas(16) inline constexpr auto kSolidTiles = [] {
  std::array<Tile, kColorCount> tiles{};
  for (std::size_t color = 0; color < kColorCount; ++color) {
    for (std::size_t bit_plane = 0; bit_plane < kBitPlanes; ++bit_plane) {
      for (std::size_t pixel_row = 0; pixel_row < kTileHeight; ++pixel_row) {
        tiles[color][bit_plane * kTileHeight + pixel_row] = kColorBitPlaneMasks[color][bit_plane];
      }
    }
  }
  return tiles;
}();

}  // namespace tilegrab
