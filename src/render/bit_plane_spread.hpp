// bit_plane_spread.hpp - tables that turn a tile's bit-plane bytes into colour indexes
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "decoder/pixel_memory.hpp"
#include "render/color_tables.hpp"

namespace tilegrab {

// Indexed by a whole bit-plane byte; bits 6 and 7 are not pixels and play no part, so no mask
// is needed before the lookup. Both are built from bytes, so their layout in memory is the same
// on every byte order, and no bit of an entry crosses into the next byte when shifted by up to 3.
inline constexpr std::size_t kBytePatterns = 256;

// Byte x of entry v is bit 5 - x of v: one index bit for each of the six pixels.
using TileIndexes = std::uint64_t;
inline constexpr std::array<TileIndexes, kBytePatterns> kIndexSpread = [] {
  std::array<TileIndexes, kBytePatterns> table{};
  for (std::size_t pattern = 0; pattern < kBytePatterns; ++pattern) {
    std::array<std::uint8_t, sizeof(TileIndexes)> bytes{};
    for (std::size_t column = 0; column < kTileWidth; ++column) {
      bytes[column] = (pattern >> (kTileWidth - 1 - column)) & 1U;
    }
    table[pattern] = std::bit_cast<TileIndexes>(bytes);
  }
  return table;
}();

// Byte j of entry v holds the bits of pixels 2j and 2j + 1: the first in bit 0, the second in
// bit 4, so the assembled byte is a pair index combined_index(first, second).
inline constexpr std::size_t kPairsPerTile = kTileWidth / 2;
using TilePairs = std::uint32_t;
inline constexpr std::array<TilePairs, kBytePatterns> kPairSpread = [] {
  std::array<TilePairs, kBytePatterns> table{};
  for (std::size_t pattern = 0; pattern < kBytePatterns; ++pattern) {
    std::array<std::uint8_t, sizeof(TilePairs)> bytes{};
    for (std::size_t pair = 0; pair < kPairsPerTile; ++pair) {
      const unsigned first = (pattern >> (kTileWidth - 1 - 2 * pair)) & 1U;
      const unsigned second = (pattern >> (kTileWidth - 2 - 2 * pair)) & 1U;
      bytes[pair] = static_cast<std::uint8_t>(first | (second << kSecondaryIndexShift));
    }
    table[pattern] = std::bit_cast<TilePairs>(bytes);
  }
  return table;
}();

// Bit-plane k of the tile row at `row_bytes` gives bit k of every index (or of both halves of
// every pair index).
template <typename Word, std::size_t kCount>
Word assemble_bit_planes(const std::array<Word, kCount>& spread, const std::uint8_t* row_bytes) {
  Word word = 0;
  for (std::size_t bit_plane = 0; bit_plane < kBitPlanes; ++bit_plane) {
    word |= static_cast<Word>(spread[row_bytes[bit_plane * kTileHeight]] << bit_plane);
  }
  return word;
}

}  // namespace tilegrab
