// visible_window.cpp - which pixel of a plane's memory each pixel of a frame shows
#include "render/visible_window.hpp"

#include "common/failure_report.hpp"

namespace tilegrab {

PlaneWindow plane_window(const PlaneState& plane) {
  check_invariant(plane.border_color < kPlanePaletteSize, "border colour outside the palette");
  check_invariant(plane.pixel_offset_x <= kMaxPixelOffsetX, "horizontal offset past a tile");
  check_invariant(plane.pixel_offset_y <= kMaxPixelOffsetY, "vertical offset past a tile");
  // Image row 12 is screen row 12 + offset_y: pixel row offset_y of screen tile row 1. Image
  // column 12 is screen column 6 + offset_x: pixel column offset_x of screen tile column 1, whose
  // pixel column 0 is offset_x columns further left.
  // The fields are 64-bit in the state and checked or reduced below the memory's size here, so
  // they fit a 32-bit size_t (WebAssembly's) as well.
  return PlaneWindow{
      .first_tile_row = static_cast<std::size_t>((plane.origin_row + kHiddenTiles) % kTileRows),
      .first_pixel_row = static_cast<std::size_t>(plane.pixel_offset_y),
      .first_tile_column =
          static_cast<std::size_t>((plane.origin_column + kHiddenTiles) % kTileColumns),
      .first_tile_image_column = static_cast<std::size_t>(kBorderWidth - plane.pixel_offset_x),
  };
}

}  // namespace tilegrab
