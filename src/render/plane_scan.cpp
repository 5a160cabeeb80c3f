// plane_scan.cpp - walks one plane's pixel memory band by band in frame order
#include "render/plane_scan.hpp"

#include <algorithm>

#include "common/failure_report.hpp"

namespace tilegrab {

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

const std::uint8_t* PlaneScan::current_tile_row_bytes() const {
  check_invariant(tile_row_ < kTileRows, "tile row outside pixel memory");
  return pixels_.bytes.data() + PixelMemory::byte_offset(tile_row_, 0, 0, 0);
}

TileBand PlaneScan::next_band(std::size_t max_rows) const {
  check_invariant(pixel_row_ < kTileHeight, "pixel row outside a tile");
  return TileBand{pixel_row_, std::min(kTileHeight - pixel_row_, max_rows)};
}

void PlaneScan::advance_rows(std::size_t rows) {
  pixel_row_ += rows;
  check_invariant(pixel_row_ <= kTileHeight, "band past the end of its tile row");
  if (pixel_row_ == kTileHeight) {
    pixel_row_ = 0;
    tile_row_ = tile_row_ + 1 == kTileRows ? 0 : tile_row_ + 1;
  }
}

}  // namespace tilegrab
