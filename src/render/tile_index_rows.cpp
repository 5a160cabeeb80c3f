// tile_index_rows.cpp - the colour indexes of a row of tiles, once for every vector width
//
// Highway compiles this file once per instruction set; the best one the processor runs is called.
// A tile's twelve pixel rows are handled together: each bit-plane is one 16-byte vector of row
// bytes, so the kernel needs 16-byte vectors, and takes two tiles at a time in 32-byte ones; the
// one-lane fallback target computes the same pixel by pixel.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/tile_index_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must follow foreach_target.h.
#include <hwy/highway.h>

#include "common/simd_dispatch.hpp"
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

// Each bit-plane of a tile is one 16-byte block of row bytes. Where the processor has 32-byte
// vectors, two tiles go through the same steps side by side, one per block; every step below
// works within a block.
using Block = hn::Full128<std::uint8_t>;
constexpr unsigned kSecondIndexShift = 4;  // a pair byte holds two indexes, the second one high

// A bit-plane's row bytes moved as a whole: positive counts shift left, negative right. The
// shifts run on 16-bit lanes; the masks the callers apply keep only bits that stayed inside their
// own byte.
template <int kShift, class D>
hn::Vec<D> shift_bits(D d, hn::Vec<D> bytes) {
  const hn::Repartition<std::uint16_t, D> d16;
  if constexpr (kShift >= 0) {
    return hn::BitCast(d, hn::ShiftLeft<kShift>(hn::BitCast(d16, bytes)));
  } else {
    return hn::BitCast(d, hn::ShiftRight<-kShift>(hn::BitCast(d16, bytes)));
  }
}

// Bit-plane k of pixel pair `kPair`: the first pixel (bit 5 - 2 * kPair of the row byte)
// becomes bit k of the pair byte, the second pixel (the next bit down) bit 4 + k.
template <std::size_t kPair, int kBitPlane, class D>
hn::Vec<D> pair_bits(D d, hn::Vec<D> plane) {
  constexpr int kFirstBit = static_cast<int>(kTileWidth - 1 - 2 * kPair);
  constexpr int kSecondBit = kFirstBit - 1;
  return hn::Or(
      hn::And(shift_bits<kBitPlane - kFirstBit>(d, plane),
              hn::Set(d, std::uint8_t{1} << kBitPlane)),
      hn::And(shift_bits<static_cast<int>(kSecondIndexShift) + kBitPlane - kSecondBit>(d, plane),
              hn::Set(d, static_cast<std::uint8_t>(1U << (kSecondIndexShift + kBitPlane)))));
}

// Byte r of pair column p holds the indexes of pixels 2p and 2p + 1 of pixel row r.
template <std::size_t kPair, class D>
hn::Vec<D> pair_column(D d, const hn::Vec<D> (&planes)[kBitPlanes]) {
  return hn::Or(hn::Or(pair_bits<kPair, 0>(d, planes[0]), pair_bits<kPair, 1>(d, planes[1])),
                hn::Or(pair_bits<kPair, 2>(d, planes[2]), pair_bits<kPair, 3>(d, planes[3])));
}

// Four rows of one tile held as one 4-byte word each, the row's three pair bytes first: each pair
// byte splits into its two indexes, which gives the rows as 8-byte words, stored `stride` apart.
void store_four_rows(hn::Vec<Block> pair_rows, std::uint8_t* out, std::size_t stride) {
  const Block d;
  const hn::Half<Block> half;
  const hn::Repartition<std::uint16_t, Block> d16;
  const hn::Vec<Block> low_nibbles = hn::Set(d, 0x0F);
  const hn::Vec<Block> first = hn::And(pair_rows, low_nibbles);
  const hn::Vec<Block> second = hn::And(
      hn::BitCast(d, hn::ShiftRight<kSecondIndexShift>(hn::BitCast(d16, pair_rows))), low_nibbles);
  const hn::Vec<Block> rows_0_1 = hn::InterleaveLower(d, first, second);
  const hn::Vec<Block> rows_2_3 = hn::InterleaveUpper(d, first, second);
  hn::StoreU(hn::LowerHalf(half, rows_0_1), half, out);
  hn::StoreU(hn::UpperHalf(half, rows_0_1), half, out + stride);
  hn::StoreU(hn::LowerHalf(half, rows_2_3), half, out + 2 * stride);
  hn::StoreU(hn::UpperHalf(half, rows_2_3), half, out + 3 * stride);
}

// One tile's bit-planes: 0-2 are loaded from where they start; bit-plane 3 from the tile's last
// 16 bytes, moved down by four, so that nothing past the tile is read.
constexpr std::size_t kLastLoad = kTileBytes - 16;
static_assert((kBitPlanes - 1) * kTileHeight - kLastLoad == 4);
constexpr std::size_t kPlaneLoads[kBitPlanes] = {0, kTileHeight, 2 * kTileHeight, kLastLoad};

// The three groups of four rows of the pair columns of the tiles in `planes`: each row a word of
// pair columns 0 and 1 side by side, then column 2 twice.
template <class D>
void pair_rows(D d, const hn::Vec<D> (&planes)[kBitPlanes], hn::Vec<D> (&groups)[3]) {
  const hn::Repartition<std::uint16_t, D> d16;
  const hn::Vec<D> pairs[] = {pair_column<0>(d, planes), pair_column<1>(d, planes),
                              pair_column<2>(d, planes)};
  const auto words = [&](hn::Vec<D> a) { return hn::BitCast(d16, a); };
  const hn::Vec<D> pairs01_low = hn::InterleaveLower(d, pairs[0], pairs[1]);
  const hn::Vec<D> pairs01_high = hn::InterleaveUpper(d, pairs[0], pairs[1]);
  const hn::Vec<D> pairs2_low = hn::InterleaveLower(d, pairs[2], pairs[2]);
  const hn::Vec<D> pairs2_high = hn::InterleaveUpper(d, pairs[2], pairs[2]);
  groups[0] = hn::BitCast(d, hn::InterleaveLower(d16, words(pairs01_low), words(pairs2_low)));
  groups[1] = hn::BitCast(d, hn::InterleaveUpper(d16, words(pairs01_low), words(pairs2_low)));
  groups[2] = hn::BitCast(d, hn::InterleaveLower(d16, words(pairs01_high), words(pairs2_high)));
}

constexpr std::size_t kRowsPerStore = 4;
static_assert(kTileHeight == 3 * kRowsPerStore);

void store_tile(const hn::Vec<Block> (&groups)[3], std::uint8_t* out, std::size_t stride) {
  for (std::size_t group = 0; group < 3; ++group) {
    store_four_rows(groups[group], out + group * kRowsPerStore * stride, stride);
  }
}

void write_tile(const std::uint8_t* tile, std::uint8_t* out, std::size_t stride) {
  const Block d;
  hn::Vec<Block> planes[kBitPlanes];
  for (std::size_t plane = 0; plane < kBitPlanes; ++plane) {
    planes[plane] = hn::LoadU(d, tile + kPlaneLoads[plane]);
  }
  planes[kBitPlanes - 1] = hn::ShiftRightBytes<4>(d, planes[kBitPlanes - 1]);
  hn::Vec<Block> groups[3];
  pair_rows(d, planes, groups);
  store_tile(groups, out, stride);
}

#if HWY_CAP_GE256
// Two tiles, `first` written at `out` and `second` one tile to its right, side by side in the
// blocks of 32-byte vectors. The first tile's rows are stored before the second's, whose stores
// overwrite the first's spare bytes.
void write_tile_pair(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* out,
                     std::size_t stride) {
  const hn::Full256<std::uint8_t> d;
  const Block block;
  const hn::Half<decltype(d)> half;
  hn::Vec<decltype(d)> planes[kBitPlanes];
  for (std::size_t plane = 0; plane < kBitPlanes; ++plane) {
    planes[plane] = hn::Combine(d, hn::LoadU(block, second + kPlaneLoads[plane]),
                                hn::LoadU(block, first + kPlaneLoads[plane]));
  }
  planes[kBitPlanes - 1] = hn::ShiftRightBytes<4>(d, planes[kBitPlanes - 1]);
  hn::Vec<decltype(d)> groups[3];
  pair_rows(d, planes, groups);
  const hn::Vec<Block> first_groups[3] = {hn::LowerHalf(half, groups[0]),
                                          hn::LowerHalf(half, groups[1]),
                                          hn::LowerHalf(half, groups[2])};
  const hn::Vec<Block> second_groups[3] = {hn::UpperHalf(half, groups[0]),
                                           hn::UpperHalf(half, groups[1]),
                                           hn::UpperHalf(half, groups[2])};
  store_tile(first_groups, out, stride);
  store_tile(second_groups, out + kTileWidth, stride);
}
#endif

#endif

}  // namespace

void WriteTileIndexRows(const std::uint8_t* tile_row_bytes, std::size_t first_tile_column,
                        std::uint8_t* out, std::size_t stride) {
  static_assert(kTileWidth <= kStoreBytes);
  std::size_t column = first_tile_column;
  const auto next_column = [](std::size_t at) { return at + 1 == kTileColumns ? 0 : at + 1; };
  std::size_t tile = 0;
#if HWY_CAP_GE256
  for (; tile + 2 <= kVisibleTileColumns; tile += 2) {
    const std::size_t second = next_column(column);
    write_tile_pair(tile_row_bytes + column * kTileBytes, tile_row_bytes + second * kTileBytes,
                    out + tile * kTileWidth, stride);
    column = next_column(second);
  }
#endif
  for (; tile < kVisibleTileColumns; ++tile) {
    write_tile(tile_row_bytes + column * kTileBytes, out + tile * kTileWidth, stride);
    column = next_column(column);
  }
}

}  // namespace tilegrab::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tilegrab {

TILEGRAB_EXPORT_KERNEL(WriteTileIndexRows);

void write_tile_index_rows(const std::uint8_t* tile_row_bytes, std::size_t first_tile_column,
                           std::uint8_t* out, std::size_t stride) {
  TILEGRAB_KERNEL(WriteTileIndexRows)(tile_row_bytes, first_tile_column, out, stride);
}

}  // namespace tilegrab
#endif
