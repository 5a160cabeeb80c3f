// tile_index_rows.cpp - the colour indexes of a row of tiles, once for every vector width
//
// Highway compiles this file once per instruction set and picks the best one the processor runs.
// A tile's twelve pixel rows are handled together: each bit-plane is one 16-byte vector of row
// bytes, so the kernel needs 16-byte vectors; the one-lane fallback target computes the same
// pixel by pixel.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/tile_index_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must follow foreach_target.h.
#include <hwy/highway.h>

#include "decoder/pixel_memory.hpp"
#include "render/tile_index_rows.hpp"
#include "render/visible_window.hpp"

HWY_BEFORE_NAMESPACE();
namespace tilegrab::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr std::size_t kStoreBytes = 8;  // one pixel row of a tile and two spare bytes

#if HWY_TARGET == HWY_SCALAR

void write_tile(const std::uint8_t* tile, std::uint8_t* out, std::size_t stride) {
  for (std::size_t row = 0; row < kTileHeight; ++row) {
    for (std::size_t column = 0; column < kTileWidth; ++column) {
      std::uint8_t index = 0;
      for (std::size_t bit_plane = 0; bit_plane < kBitPlanes; ++bit_plane) {
        const std::uint8_t row_bits = tile[bit_plane * kTileHeight + row];
        index |=
            static_cast<std::uint8_t>(((row_bits >> (kTileWidth - 1 - column)) & 1U) << bit_plane);
      }
      out[row * stride + column] = index;
    }
  }
}

#else

using D = hn::Full128<std::uint8_t>;
using V = hn::Vec<D>;
constexpr unsigned kSecondIndexShift = 4;  // a pair byte holds two indexes, the second one high

// A bit-plane's row bytes moved as a whole: positive counts shift left, negative right. The
// shifts run on 16-bit lanes; the masks the callers apply keep only bits that stayed inside their
// own byte.
template <int kShift>
V shift_bits(V bytes) {
  const hn::Repartition<std::uint16_t, D> d16;
  if constexpr (kShift >= 0) {
    return hn::BitCast(D(), hn::ShiftLeft<kShift>(hn::BitCast(d16, bytes)));
  } else {
    return hn::BitCast(D(), hn::ShiftRight<-kShift>(hn::BitCast(d16, bytes)));
  }
}

// Bit-plane k of pixel pair `kPair`: the first pixel (bit 5 - 2 * kPair of the row byte)
// becomes bit k of the pair byte, the second pixel (the next bit down) bit 4 + k.
template <std::size_t kPair, int kBitPlane>
V pair_bits(V plane) {
  constexpr int kFirstBit = static_cast<int>(kTileWidth - 1 - 2 * kPair);
  constexpr int kSecondBit = kFirstBit - 1;
  const D d;
  return hn::Or(
      hn::And(shift_bits<kBitPlane - kFirstBit>(plane), hn::Set(d, std::uint8_t{1} << kBitPlane)),
      hn::And(shift_bits<static_cast<int>(kSecondIndexShift) + kBitPlane - kSecondBit>(plane),
              hn::Set(d, static_cast<std::uint8_t>(1U << (kSecondIndexShift + kBitPlane)))));
}

// Byte r of pair column p holds the indexes of pixels 2p and 2p + 1 of pixel row r.
template <std::size_t kPair>
V pair_column(const V (&planes)[kBitPlanes]) {
  return hn::Or(hn::Or(pair_bits<kPair, 0>(planes[0]), pair_bits<kPair, 1>(planes[1])),
                hn::Or(pair_bits<kPair, 2>(planes[2]), pair_bits<kPair, 3>(planes[3])));
}

// Four rows held as one 4-byte word each, the row's three pair bytes first: each pair byte
// splits into its two indexes, which gives the rows as 8-byte words, stored `stride` apart.
void store_four_rows(V pair_rows, std::uint8_t* out, std::size_t stride) {
  const D d;
  const hn::Half<D> half;
  const hn::Repartition<std::uint16_t, D> d16;
  const V low_nibbles = hn::Set(d, 0x0F);
  const V first = hn::And(pair_rows, low_nibbles);
  const V second = hn::And(
      hn::BitCast(d, hn::ShiftRight<kSecondIndexShift>(hn::BitCast(d16, pair_rows))), low_nibbles);
  const V rows_0_1 = hn::InterleaveLower(d, first, second);
  const V rows_2_3 = hn::InterleaveUpper(d, first, second);
  hn::StoreU(hn::LowerHalf(half, rows_0_1), half, out);
  hn::StoreU(hn::UpperHalf(half, rows_0_1), half, out + stride);
  hn::StoreU(hn::LowerHalf(half, rows_2_3), half, out + 2 * stride);
  hn::StoreU(hn::UpperHalf(half, rows_2_3), half, out + 3 * stride);
}

void write_tile(const std::uint8_t* tile, std::uint8_t* out, std::size_t stride) {
  const D d;
  const hn::Repartition<std::uint16_t, D> d16;
  // Bit-planes 0-2 are loaded from where they start; bit-plane 3 from the tile's last 16 bytes,
  // moved down by four, so that nothing past the tile is read.
  constexpr std::size_t kLastLoad = kTileBytes - 16;
  static_assert((kBitPlanes - 1) * kTileHeight - kLastLoad == 4);
  const V planes[kBitPlanes] = {
      hn::LoadU(d, tile),
      hn::LoadU(d, tile + kTileHeight),
      hn::LoadU(d, tile + 2 * kTileHeight),
      hn::ShiftRightBytes<4>(d, hn::LoadU(d, tile + kLastLoad)),
  };
  const V pairs[] = {pair_column<0>(planes), pair_column<1>(planes), pair_column<2>(planes)};
  // Pair columns 0 and 1 side by side, and column 2 twice, two bytes per row; then words of the
  // two, four bytes per row.
  const V pairs01_low = hn::InterleaveLower(d, pairs[0], pairs[1]);
  const V pairs01_high = hn::InterleaveUpper(d, pairs[0], pairs[1]);
  const V pairs2_low = hn::InterleaveLower(d, pairs[2], pairs[2]);
  const V pairs2_high = hn::InterleaveUpper(d, pairs[2], pairs[2]);
  const auto words = [&](V a) { return hn::BitCast(d16, a); };
  constexpr std::size_t kRowsPerStore = 4;
  static_assert(kTileHeight == 3 * kRowsPerStore);
  store_four_rows(hn::BitCast(d, hn::InterleaveLower(d16, words(pairs01_low), words(pairs2_low))),
                  out, stride);
  store_four_rows(hn::BitCast(d, hn::InterleaveUpper(d16, words(pairs01_low), words(pairs2_low))),
                  out + kRowsPerStore * stride, stride);
  store_four_rows(hn::BitCast(d, hn::InterleaveLower(d16, words(pairs01_high), words(pairs2_high))),
                  out + 2 * kRowsPerStore * stride, stride);
}

#endif

}  // namespace

void WriteTileIndexRows(const std::uint8_t* tile_row_bytes, std::size_t first_tile_column,
                        std::uint8_t* out, std::size_t stride) {
  static_assert(kTileWidth <= kStoreBytes);
  std::size_t column = first_tile_column;
  for (std::size_t tile = 0; tile < kVisibleTileColumns; ++tile) {
    write_tile(tile_row_bytes + column * kTileBytes, out + tile * kTileWidth, stride);
    column = column + 1 == kTileColumns ? 0 : column + 1;
  }
}

}  // namespace tilegrab::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tilegrab {

HWY_EXPORT(WriteTileIndexRows);

void write_tile_index_rows(const std::uint8_t* tile_row_bytes, std::size_t first_tile_column,
                           std::uint8_t* out, std::size_t stride) {
  HWY_DYNAMIC_DISPATCH(WriteTileIndexRows)(tile_row_bytes, first_tile_column, out, stride);
}

}  // namespace tilegrab
#endif
