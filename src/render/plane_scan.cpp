// plane_scan.cpp - walks one plane's pixel memory row by row in frame order
#include "render/plane_scan.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/fatal_failure.hpp"

namespace tilegrab {
namespace {

using TileIndexes = std::uint64_t;  // the indexes of one tile row, one per byte, 6 of 8 used
constexpr std::size_t kRowPatternCount = std::size_t{kTileRowBitsMask} + 1;  // 64

// Byte x of entry v is bit 5 - x of v: one bit-plane byte spread out to one byte per pixel.
// Built from bytes, so the layout in memory is the same on every byte order.
constexpr std::array<TileIndexes, kRowPatternCount> make_spread_table() {
  std::array<TileIndexes, kRowPatternCount> table{};
  for (std::size_t pattern = 0; pattern < kRowPatternCount; ++pattern) {
    std::array<std::uint8_t, sizeof(TileIndexes)> bytes{};
    for (std::size_t column = 0; column < kTileWidth; ++column) {
      bytes[column] = (pattern >> (kTileWidth - 1 - column)) & 1U;
    }
    table[pattern] = std::bit_cast<TileIndexes>(bytes);
  }
  return table;
}

constexpr std::array<TileIndexes, kRowPatternCount> kSpreadTable = make_spread_table();

// The six indexes of pixel row `row_bytes` of one tile: bit-plane k gives bit k of each index.
// Every byte stays below 16, and no bit crosses into the next byte.
TileIndexes tile_row_indexes(const std::uint8_t* row_bytes) {
  TileIndexes indexes = 0;
  for (std::size_t bit_plane = 0; bit_plane < kBitPlanes; ++bit_plane) {
    const std::uint8_t pattern = row_bytes[bit_plane * kTileHeight] & kTileRowBitsMask;
    indexes |= kSpreadTable[pattern] << bit_plane;
  }
  return indexes;
}

}  // namespace

PlaneScan::PlaneScan(const PlaneState& plane, const PixelMemory& pixels)
    : pixels_(pixels),
      border_index_(static_cast<std::uint8_t>(plane.border_color)),
      start_tile_column_((plane.origin_column + kHiddenTiles) % kTileColumns),
      start_pixel_column_(plane.pixel_offset_x),
      tile_row_((plane.origin_row + kHiddenTiles) % kTileRows),
      pixel_row_(plane.pixel_offset_y) {
  check_invariant(plane.border_color < kPlanePaletteSize, "border colour outside the palette");
  check_invariant(plane.pixel_offset_x <= kMaxPixelOffsetX, "horizontal offset past a tile");
  check_invariant(plane.pixel_offset_y <= kMaxPixelOffsetY, "vertical offset past a tile");
}

void PlaneScan::next_picture_row(IndexRow& row) {
  // The start column is below 50 by construction and wraps below 50 again, so these checks
  // cover every byte the row reads.
  check_invariant(tile_row_ < kTileRows, "tile row outside pixel memory");
  check_invariant(pixel_row_ < kTileHeight, "pixel row outside a tile");
  const std::uint8_t* tile_row_bytes =
      pixels_.bytes.data() + PixelMemory::byte_offset(tile_row_, 0, 0, pixel_row_);

  // Each tile is stored as a whole 8-byte word; the two bytes past its six indexes are
  // overwritten by the next tile or, after the last one, by the right border band.
  std::uint8_t* out = row.data() + kBorderWidth - start_pixel_column_;
  std::size_t tile_column = start_tile_column_;
  for (std::size_t tile = 0; tile < kVisibleTileColumns; ++tile) {
    const TileIndexes indexes = tile_row_indexes(tile_row_bytes + tile_column * kTileBytes);
    std::memcpy(out, &indexes, sizeof indexes);
    out += kTileWidth;
    tile_column = tile_column + 1 == kTileColumns ? 0 : tile_column + 1;
  }
  std::fill_n(row.begin(), kBorderWidth, border_index_);
  std::fill_n(row.begin() + kPictureEndColumn, kBorderWidth, border_index_);

  if (++pixel_row_ == kTileHeight) {
    pixel_row_ = 0;
    tile_row_ = tile_row_ + 1 == kTileRows ? 0 : tile_row_ + 1;
  }
}

}  // namespace tilegrab
