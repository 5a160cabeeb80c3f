// plane_scan.hpp - one plane's colour indexes in frame order, picture row by picture row
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/pixel_memory.hpp"
#include "decoder/plane_state.hpp"
#include "render/index_rows.hpp"
#include "render/visible_window.hpp"

namespace tilegrab {

// The room a scan works in: one band, the index rows of all twelve pixel rows of a memory tile
// row, and the index row of the border bands.
inline constexpr std::size_t kScanRows = kTileHeight + 1;
inline constexpr std::size_t kScanBytes = kScanRows * kIndexRowBytes;

// Walks one plane's memory from its window (visible_window.hpp): the picture comes one band of
// rows that share a memory tile row at a time, top to bottom, and each row is handed out as an
// index row with the border colour in the border bands. No screen-sized buffer is built.
class PlaneScan {
 public:
  // `rows` is kScanBytes of room that the scan fills and hands out rows from; it must stay in
  // place for the life of the scan. A plane outside its ranges stops the program.
  PlaneScan(const PlaneState& plane, const PixelMemory& pixels, std::uint8_t* rows);

  // An index row of the border colour alone, for the top and bottom border bands.
  const std::uint8_t* border_row() const { return border_row_; }

  // The index row of the next picture row, from image row 12 down: 12 border indexes, the 288
  // picture indexes, then border indexes up to kIndexRowBytes. Valid until the next call.
  const std::uint8_t* next_picture_row();

 private:
  // Writes the twelve pixel rows of the current memory tile row into the band.
  void fill_band();

  const PixelMemory& pixels_;
  std::uint8_t* band_;
  std::uint8_t* border_row_;
  std::uint8_t border_index_;
  PlaneWindow window_;
  std::size_t tile_row_;
  std::size_t pixel_row_;
  bool band_filled_ = false;
};

}  // namespace tilegrab
