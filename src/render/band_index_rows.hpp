// band_index_rows.hpp - one plane's colour index rows, taken from a band of tile pair columns
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/plane_scan.hpp"
#include "render/tile_pair_columns.hpp"

namespace tilegrab {

// Entry v holds the two colour indexes of pair index v, first pixel first, as laid out in a row.
using IndexPair = std::uint16_t;
inline constexpr std::array<IndexPair, kBytePatterns> kPairIndexes = [] {
  std::array<IndexPair, kBytePatterns> table{};
  for (std::size_t pair = 0; pair < kBytePatterns; ++pair) {
    const std::array<std::uint8_t, sizeof(IndexPair)> indexes{
        static_cast<std::uint8_t>(pair % kPlanePaletteSize),
        static_cast<std::uint8_t>(pair >> kSecondaryIndexShift)};
    table[pair] = std::bit_cast<IndexPair>(indexes);
  }
  return table;
}();

// Hands out the picture rows of one plane as index rows, like PlaneScan::next_picture_row, but
// works out the pair columns of all the tiles in view once per band of rows that share a memory
// tile row.
class BandIndexRows {
 public:
  explicit BandIndexRows(PlaneScan& scan)
      : scan_(scan), first_column_(scan.first_tile_image_column()) {}

  // Fills `row` with the next picture row: 12 border indexes, the 288 picture indexes, 12 border
  // indexes.
  void next_picture_row(IndexRow& row) {
    if (row_in_band_ == band_.row_count) {
      start_band();
    }
    const std::size_t pixel_row = band_.first_pixel_row + row_in_band_;
    std::uint8_t* out = row.data() + first_column_;
    for (const TilePairColumns& pairs : band_pairs_) {
      for (std::size_t pair = 0; pair < kPairsPerTile; ++pair) {
        std::memcpy(out + pair * sizeof(IndexPair), &kPairIndexes[pairs[pair][pixel_row]],
                    sizeof(IndexPair));
      }
      out += kTileWidth;
    }
    std::fill_n(row.begin(), kBorderWidth, scan_.border_index());
    std::fill_n(row.begin() + kPictureEndColumn, kBorderWidth, scan_.border_index());
    ++row_in_band_;
    ++rows_done_;
  }

 private:
  void start_band() {
    band_ = scan_.next_band(kPictureHeight - rows_done_);
    std::size_t tile = 0;
    scan_.visit_band(band_, [&](const std::uint8_t* tile_bytes, std::size_t) {
      band_pairs_[tile++] = tile_pair_columns(tile_bytes);
    });
    row_in_band_ = 0;
  }

  PlaneScan& scan_;
  std::size_t first_column_;
  std::array<TilePairColumns, kVisibleTileColumns> band_pairs_;
  TileBand band_{0, 0};
  std::size_t row_in_band_ = 0;
  std::size_t rows_done_ = 0;
};

}  // namespace tilegrab
