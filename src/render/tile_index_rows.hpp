// tile_index_rows.hpp - a tile's twelve rows of colour indexes, transposed from its pair columns
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/tile_pair_columns.hpp"

namespace tilegrab {

// Each row is written as one 8-byte word: the row's six indexes and two spare bytes that the
// next tile to the right overwrites.
inline constexpr std::size_t kTileRowStoreBytes = sizeof(std::uint64_t);

namespace tile_index_detail {

using DwordVector = std::uint32_t __attribute__((vector_size(16)));
using QwordVector = std::uint64_t __attribute__((vector_size(16)));

// The interleaves below are the patterns of the unpack instructions (punpckl/h on x86, zip on
// ARM), so each compiles to one instruction.
inline ByteVector interleave_low_bytes(ByteVector a, ByteVector b) {
  return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline ByteVector interleave_high_bytes(ByteVector a, ByteVector b) {
  return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15,
                                 31);
}
inline ByteVector interleave_low_words(ByteVector a, ByteVector b) {
  return std::bit_cast<ByteVector>(__builtin_shufflevector(
      std::bit_cast<WordVector>(a), std::bit_cast<WordVector>(b), 0, 8, 1, 9, 2, 10, 3, 11));
}
inline ByteVector interleave_high_words(ByteVector a, ByteVector b) {
  return std::bit_cast<ByteVector>(__builtin_shufflevector(
      std::bit_cast<WordVector>(a), std::bit_cast<WordVector>(b), 4, 12, 5, 13, 6, 14, 7, 15));
}

// Four rows held as one 4-byte word each, the row's three pair indexes first: each pair index
// splits into its two colour indexes, which gives the rows as 8-byte words, stored `stride`
// bytes apart.
inline void store_four_rows(ByteVector pair_rows, std::uint8_t* out, std::size_t stride) {
  constexpr std::uint8_t kIndexMask = 0x0F;
  const ByteVector first = pair_rows & kIndexMask;
  const ByteVector second = (pair_rows >> kSecondaryIndexShift) & kIndexMask;
  const auto low = std::bit_cast<QwordVector>(interleave_low_bytes(first, second));
  const auto high = std::bit_cast<QwordVector>(interleave_high_bytes(first, second));
  const std::uint64_t rows[] = {low[0], low[1], high[0], high[1]};
  for (std::size_t row = 0; row < 4; ++row) {
    std::memcpy(out + row * stride, &rows[row], kTileRowStoreBytes);
  }
}

}  // namespace tile_index_detail

// Writes the kTileHeight index rows of the tile whose pair columns are `pairs`: row r's six
// indexes go to out + r * stride, followed by two spare bytes.
inline void store_tile_index_rows(const TilePairColumns& pairs, std::uint8_t* out,
                                  std::size_t stride) {
  using namespace tile_index_detail;
  // Pair columns 0 and 1 side by side, and column 2 twice, two bytes per row.
  const ByteVector pairs01_low = interleave_low_bytes(pairs[0], pairs[1]);
  const ByteVector pairs01_high = interleave_high_bytes(pairs[0], pairs[1]);
  const ByteVector pairs2_low = interleave_low_bytes(pairs[2], pairs[2]);
  const ByteVector pairs2_high = interleave_high_bytes(pairs[2], pairs[2]);
  constexpr std::size_t kRowsPerStore = 4;
  static_assert(kTileHeight == 3 * kRowsPerStore);
  store_four_rows(interleave_low_words(pairs01_low, pairs2_low), out, stride);
  store_four_rows(interleave_high_words(pairs01_low, pairs2_low), out + kRowsPerStore * stride,
                  stride);
  store_four_rows(interleave_low_words(pairs01_high, pairs2_high), out + 2 * kRowsPerStore * stride,
                  stride);
}

}  // namespace tilegrab
