// plane_scan.hpp - walks one plane's pixel memory band by band in frame order
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "decoder/pixel_memory.hpp"
#include "decoder/plane_state.hpp"
#include "render/frame_layout.hpp"

namespace tilegrab {

// One frame row of colour indexes.
using IndexRow = std::array<std::uint8_t, kFrameWidth>;

// A frame row of colour indexes followed by readable spare bytes, so that the row can be read
// kIndexBlock indexes at a time.
inline constexpr std::size_t kIndexBlock = 16;
inline constexpr std::size_t kPaddedRowLength =
    (kFrameWidth + kIndexBlock - 1) / kIndexBlock * kIndexBlock;  // 320
using PaddedIndexRow = std::span<const std::uint8_t, kPaddedRowLength>;

// Consecutive picture rows that lie in one memory tile row: its pixel rows first_pixel_row to
// first_pixel_row + row_count - 1.
struct TileBand {
  std::size_t first_pixel_row;
  std::size_t row_count;
};

// The colour indexes of one plane as the frame shows them: its border colour in the bands and
// the picture read straight from pixel memory from the plane's scroll position. The picture comes
// one band of rows at a time, top to bottom; no screen-sized buffer is built.
class PlaneScan {
 public:
  // Checks the plane's border colour and fine offsets; a violation stops the program.
  PlaneScan(const PlaneState& plane, const PixelMemory& pixels);

  std::uint8_t border_index() const { return border_index_; }

  // The image column of pixel column 0 of the first tile in view, from 7 to 12.
  std::size_t first_tile_image_column() const { return kBorderWidth - start_pixel_column_; }

  // The band that starts at the next picture row: up to the end of its memory tile row, and at
  // most `max_rows` rows.
  TileBand next_band(std::size_t max_rows) const;

  // Walks the band `band` (from next_band) tile by tile: calls `visit(tile, first_column)` for
  // each of the kVisibleTileColumns tiles in view, left to right, where `tile` points at the
  // tile's first byte and `first_column` is the image column of the tile's pixel column 0, from
  // 7 to 12. The first tile starts left of the picture and the last one ends right of it: the
  // caller overwrites those pixels with the border bands. The scan then stands at the first row
  // after the band.
  template <typename Visit>
  void visit_band(const TileBand& band, Visit&& visit) {
    const std::uint8_t* const tile_row_bytes = current_tile_row_bytes();
    std::size_t tile_column = start_tile_column_;
    std::size_t first_column = first_tile_image_column();
    for (std::size_t tile = 0; tile < kVisibleTileColumns; ++tile) {
      visit(tile_row_bytes + tile_column * kTileBytes, first_column);
      first_column += kTileWidth;
      tile_column = tile_column + 1 == kTileColumns ? 0 : tile_column + 1;
    }
    advance_rows(band.row_count);
  }

 private:
  // Checks the current tile row and returns where memory tile (tile row, column 0) starts. The
  // start column is below 50 by construction and wraps below 50 again, so the check covers
  // every byte a band reads.
  const std::uint8_t* current_tile_row_bytes() const;
  // Moves on by `rows` picture rows, which stay within the current memory tile row or end
  // exactly at its end.
  void advance_rows(std::size_t rows);

  const PixelMemory& pixels_;
  std::uint8_t border_index_;
  std::size_t start_tile_column_;
  std::size_t start_pixel_column_;
  std::size_t tile_row_;
  std::size_t pixel_row_;
};

}  // namespace tilegrab
