// pixel_memory.hpp - one plane's tile memory of 4-bit colour indexes
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tilegrab {

// Screen and memory geometry, in tiles and pixels.
inline constexpr std::size_t kTileRows = 18;
inline constexpr std::size_t kTileColumns = 50;
inline constexpr std::size_t kTileHeight = 12;  // pixel rows per tile
inline constexpr std::size_t kTileWidth = 6;    // pixel columns per tile
inline constexpr std::size_t kBitPlanes = 4;    // bits per colour index

// A tile is four bit-planes of kTileHeight bytes; bit 5 - x of a byte is pixel column x.
inline constexpr std::size_t kTileBytes = kBitPlanes * kTileHeight;          // 48
inline constexpr std::size_t kTileRowBytes = kTileColumns * kTileBytes;      // 2400
inline constexpr std::size_t kPixelMemoryBytes = kTileRows * kTileRowBytes;  // 43200
inline constexpr std::uint8_t kTileRowBitsMask = 0x3F;  // the six pixel bits of a row byte

struct PixelMemory {
  std::array<std::uint8_t, kPixelMemoryBytes> bytes{};

  // Offset of byte `bit_plane` * 12 + `pixel_row` of memory tile (`tile_row`, `tile_column`).
  static constexpr std::size_t byte_offset(std::size_t tile_row, std::size_t tile_column,
                                           std::size_t bit_plane, std::size_t pixel_row) {
    return tile_row * kTileRowBytes + tile_column * kTileBytes + bit_plane * kTileHeight +
           pixel_row;
  }

  // The colour index (0-15) of one pixel of one memory tile.
  std::uint8_t color_index(std::size_t tile_row, std::size_t tile_column, std::size_t pixel_row,
                           std::size_t pixel_column) const {
    const std::size_t shift = kTileWidth - 1 - pixel_column;
    std::uint8_t index = 0;
    for (std::size_t bit_plane = 0; bit_plane < kBitPlanes; ++bit_plane) {
      const std::uint8_t row_bits = bytes[byte_offset(tile_row, tile_column, bit_plane, pixel_row)];
      index |= static_cast<std::uint8_t>(((row_bits >> shift) & 1U) << bit_plane);
    }
    return index;
  }

  bool operator==(const PixelMemory&) const = default;
};

}  // namespace tilegrab
