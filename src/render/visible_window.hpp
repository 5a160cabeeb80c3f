// visible_window.hpp - which pixel of a plane's memory each pixel of a frame shows
//
// A frame is a 288 x 192 picture inside a border band 12 pixels wide on all four sides. The
// picture shows screen pixel (sx, sy) = (x - 6 + pixel_offset_x, y + pixel_offset_y) at image
// pixel (x, y), 12 <= x < 300 and 12 <= y < 204; screen tile (r, c) is memory tile
// ((origin_row + r) mod 18, (origin_column + c) mod 50). So screen tile row 0 and column 0 are
// never shown, and screen tile row 17 and column 49 only come into view through a fine offset.
// This is the one place that knows it; the rest of the renderer walks what PlaneWindow says.
#pragma once

#include <cstddef>

#include "decoder/pixel_memory.hpp"
#include "decoder/plane_state.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

inline constexpr std::size_t kBorderWidth = 12;  // pixels, on all four sides
inline constexpr std::size_t kPictureWidth = kFrameWidth - 2 * kBorderWidth;    // 288
inline constexpr std::size_t kPictureHeight = kFrameHeight - 2 * kBorderWidth;  // 192
inline constexpr std::size_t kPictureEndColumn = kBorderWidth + kPictureWidth;  // 300
inline constexpr std::size_t kPictureEndRow = kBorderWidth + kPictureHeight;    // 204
static_assert(kPictureWidth % kTileWidth == 0 && kPictureHeight % kTileHeight == 0);

// Screen tile row 0 and column 0 are never shown: the picture starts one tile in.
inline constexpr std::size_t kHiddenTiles = 1;

// A fine horizontal offset brings part of one more tile column into view.
inline constexpr std::size_t kVisibleTileColumns = kPictureWidth / kTileWidth + 1;  // 49

// Where one plane's picture starts in its memory.
struct PlaneWindow {
  // Picture row 0 is pixel row `first_pixel_row` of memory tile row `first_tile_row`; each later
  // picture row is the next pixel row, on into the next tile row (wrapping from 17 to 0).
  std::size_t first_tile_row;
  std::size_t first_pixel_row;
  // Each picture row shows kVisibleTileColumns memory tiles from column `first_tile_column`
  // (wrapping from 49 to 0); pixel column 0 of the first one lies at image column
  // `first_tile_image_column` (7 to 12), so its first pixels and the last tile's last ones fall
  // in the border bands.
  std::size_t first_tile_column;
  std::size_t first_tile_image_column;
};

// The window of `plane`. Checks the fields it uses against their ranges; a state outside them
// stops the program.
PlaneWindow plane_window(const PlaneState& plane);

}  // namespace tilegrab
