// tile_pair_columns.hpp - the pair indexes of all twelve pixel rows of a tile at once
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decoder/pixel_memory.hpp"
#include "render/color_tables.hpp"

namespace tilegrab {

// A tile row's six pixels make three pairs; a pair index is combined_index(first, second), so one
// byte, one of kBytePatterns values.
inline constexpr std::size_t kPairsPerTile = kTileWidth / 2;
inline constexpr std::size_t kBytePatterns = 256;

// Sixteen bytes handled as one value; the compiler maps the operations onto the target's vector
// instructions (SSE2 on every x86-64, NEON on ARM) or onto plain words where there are none.
using ByteVector = std::uint8_t __attribute__((vector_size(16)));
using WordVector = std::uint16_t __attribute__((vector_size(16)));
using QuadVector = std::uint32_t __attribute__((vector_size(16)));

// One tile as three columns, one per pixel pair: byte r of column p is the pair index
// combined_index(first, second) of pixels 2p and 2p + 1 in pixel row r (bytes 12 to 15 unused).
using TilePairColumns = std::array<ByteVector, kPairsPerTile>;

namespace tile_pair_detail {

// A bit-plane's twelve row bytes moved as a whole: positive counts shift left, negative right.
// The shifts run on 16-bit lanes, and the masks the callers apply keep only bits that stayed
// inside their own byte.
template <int kShift>
ByteVector shift_bits(ByteVector bytes) {
  const auto words = std::bit_cast<WordVector>(bytes);
  if constexpr (kShift >= 0) {
    return std::bit_cast<ByteVector>(WordVector(words << kShift));
  } else {
    return std::bit_cast<ByteVector>(WordVector(words >> -kShift));
  }
}

// Bit-plane k of pair `kPair`: the first pixel (bit 5 - 2 * kPair of the row byte) becomes bit k
// of the pair index, the second pixel (the next bit down) bit 4 + k.
template <std::size_t kPair, int kBitPlane>
ByteVector pair_bits(ByteVector plane) {
  constexpr int kFirstBit = static_cast<int>(kTileWidth - 1 - 2 * kPair);
  constexpr int kSecondBit = kFirstBit - 1;
  constexpr std::uint8_t kFirstMask = 1U << kBitPlane;
  constexpr std::uint8_t kSecondMask = 1U << (kSecondaryIndexShift + kBitPlane);
  return (shift_bits<kBitPlane - kFirstBit>(plane) & kFirstMask) |
         (shift_bits<static_cast<int>(kSecondaryIndexShift) + kBitPlane - kSecondBit>(plane) &
          kSecondMask);
}

template <std::size_t kPair>
ByteVector pair_column(const std::array<ByteVector, kBitPlanes>& planes) {
  return pair_bits<kPair, 0>(planes[0]) | pair_bits<kPair, 1>(planes[1]) |
         pair_bits<kPair, 2>(planes[2]) | pair_bits<kPair, 3>(planes[3]);
}

}  // namespace tile_pair_detail

// The three pair columns of the tile whose first byte is at `tile`. Reads exactly the tile's
// kTileBytes bytes: bit-plane 3 is loaded from the last sixteen and moved down by four.
inline TilePairColumns tile_pair_columns(const std::uint8_t* tile) {
  constexpr std::size_t kVectorBytes = sizeof(ByteVector);
  constexpr std::size_t kLastLoad = kTileBytes - kVectorBytes;             // 32
  constexpr std::size_t kLastPlaneStart = (kBitPlanes - 1) * kTileHeight;  // 36
  static_assert(kLastPlaneStart - kLastLoad == sizeof(std::uint32_t));

  std::array<ByteVector, kBitPlanes> planes;
  for (std::size_t bit_plane = 0; bit_plane + 1 < kBitPlanes; ++bit_plane) {
    std::memcpy(&planes[bit_plane], tile + bit_plane * kTileHeight, kVectorBytes);
  }
  QuadVector last;
  std::memcpy(&last, tile + kLastLoad, kVectorBytes);
  const QuadVector moved{last[1], last[2], last[3], last[3]};  // compiles to one shuffle
  planes[kBitPlanes - 1] = std::bit_cast<ByteVector>(moved);

  using namespace tile_pair_detail;
  return TilePairColumns{pair_column<0>(planes), pair_column<1>(planes), pair_column<2>(planes)};
}

}  // namespace tilegrab
