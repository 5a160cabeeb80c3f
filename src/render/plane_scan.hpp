// plane_scan.hpp - walks one plane's pixel memory row by row in frame order
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decoder/pixel_memory.hpp"
#include "decoder/plane_state.hpp"
#include "render/frame_layout.hpp"

namespace tilegrab {

// Room past the end of a frame row, so a tile's indexes go out as one 8-byte store.
inline constexpr std::size_t kIndexRowSlack = 8;

// One frame row of colour indexes (kFrameWidth are used).
using IndexRow = std::array<std::uint8_t, kFrameWidth + kIndexRowSlack>;

// The colour indexes of one plane as the frame shows them: its border colour in the bands and
// the picture read straight from pixel memory from the plane's scroll position. The picture rows
// come one call at a time, top to bottom; no screen-sized buffer is built.
class PlaneScan {
 public:
  // Checks the plane's border colour and fine offsets; a violation stops the program.
  PlaneScan(const PlaneState& plane, const PixelMemory& pixels);

  std::uint8_t border_index() const { return border_index_; }

  // Fills `row` with the next picture row (image rows 12 to 203 in turn): 12 border indexes,
  // the 288 picture indexes, 12 border indexes.
  void next_picture_row(IndexRow& row);

 private:
  const PixelMemory& pixels_;
  std::uint8_t border_index_;
  std::size_t start_tile_column_;
  std::size_t start_pixel_column_;
  std::size_t tile_row_;
  std::size_t pixel_row_;
};

}  // namespace tilegrab
