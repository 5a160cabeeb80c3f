// band_index_rows.hpp - one plane's colour index rows, taken from a band of tile pair columns
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "render/plane_scan.hpp"
#include "render/tile_index_rows.hpp"
#include "render/tile_pair_columns.hpp"

namespace tilegrab {

// Hands out the picture rows of one plane as index rows, like PlaneScan::next_picture_row, but
// builds all the rows of a band of rows that share a memory tile row at once, tile by tile.
class BandIndexRows {
 public:
  explicit BandIndexRows(PlaneScan& scan)
      : scan_(scan), first_column_(scan.first_tile_image_column()) {}

  // The next picture row: 12 border indexes, the 288 picture indexes, 12 border indexes, then
  // spare bytes. Stays valid until the next call.
  PaddedIndexRow next_picture_row() {
    if (row_in_band_ == band_.row_count) {
      start_band();
    }
    ++rows_done_;
    return PaddedIndexRow(row_start(band_.first_pixel_row + row_in_band_++), kPaddedRowLength);
  }

 private:
  // All twelve pixel rows of the band's tiles are built, whichever of them the band shows. The
  // last tile's spare bytes end at most at column 308, inside the row. The border bands go on
  // last, over what the outer tiles wrote into them.
  void start_band() {
    static_assert(kPictureEndColumn + kTileRowStoreBytes <= kFrameWidth);
    band_ = scan_.next_band(kPictureHeight - rows_done_);
    std::uint8_t* const first_tile = row_start(0) + first_column_;
    std::size_t tile = 0;
    scan_.visit_band(band_, [&](const std::uint8_t* tile_bytes, std::size_t) {
      store_tile_index_rows(tile_pair_columns(tile_bytes), first_tile + tile * kTileWidth,
                            kPaddedRowLength);
      ++tile;
    });
    for (std::size_t row = band_.first_pixel_row; row < band_.first_pixel_row + band_.row_count;
         ++row) {
      std::fill_n(row_start(row), kBorderWidth, scan_.border_index());
      std::fill_n(row_start(row) + kPictureEndColumn, kBorderWidth, scan_.border_index());
    }
    row_in_band_ = 0;
  }

  std::uint8_t* row_start(std::size_t pixel_row) {
    return band_rows_.data() + pixel_row * kPaddedRowLength;
  }

  PlaneScan& scan_;
  std::size_t first_column_;
  // The band's rows, one per pixel row of a tile, kPaddedRowLength bytes apart.
  std::array<std::uint8_t, kTileHeight * kPaddedRowLength> band_rows_{};
  TileBand band_{0, 0};
  std::size_t row_in_band_ = 0;
  std::size_t rows_done_ = 0;
};

}  // namespace tilegrab
