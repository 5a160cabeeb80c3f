// plane_scan.cpp - one plane's colour indexes in frame order, picture row by picture row
#include "render/plane_scan.hpp"

#include <cstring>

#include "common/failure_report.hpp"
#include "render/tile_index_rows.hpp"

namespace tilegrab {

PlaneScan::PlaneScan(const PlaneState& plane, const PixelMemory& pixels, std::uint8_t* rows)
    : pixels_(pixels),
      band_(rows),
      border_row_(rows + kTileHeight * kIndexRowBytes),
      border_index_(static_cast<std::uint8_t>(plane.border_color)),
      window_(plane_window(plane)),
      tile_row_(window_.first_tile_row),
      pixel_row_(window_.first_pixel_row) {
  std::memset(border_row_, border_index_, kIndexRowBytes);
}

void PlaneScan::fill_band() {
  check_invariant(tile_row_ < kTileRows, "tile row outside pixel memory");
  // The tiles go in from the first one's image column; the first starts left of the picture and
  // the last ends right of it, and the border bands then go on over what they wrote there.
  static_assert(kBorderWidth + kVisibleTileColumns * kTileWidth + 2 <= kIndexRowBytes);
  write_tile_index_rows(pixels_.bytes.data() + PixelMemory::byte_offset(tile_row_, 0, 0, 0),
                        window_.first_tile_column, band_ + window_.first_tile_image_column,
                        kIndexRowBytes);
  for (std::size_t row = 0; row < kTileHeight; ++row) {
    std::uint8_t* const indexes = band_ + row * kIndexRowBytes;
    std::memset(indexes, border_index_, kBorderWidth);
    std::memset(indexes + kPictureEndColumn, border_index_, kIndexRowBytes - kPictureEndColumn);
  }
  band_filled_ = true;
}

const std::uint8_t* PlaneScan::next_picture_row() {
  if (!band_filled_) {
    fill_band();
  }
  check_invariant(pixel_row_ < kTileHeight, "pixel row outside a tile");
  const std::uint8_t* const row = band_ + pixel_row_ * kIndexRowBytes;
  if (++pixel_row_ == kTileHeight) {
    pixel_row_ = 0;
    tile_row_ = tile_row_ + 1 == kTileRows ? 0 : tile_row_ + 1;
    band_filled_ = false;
  }
  return row;
}

}  // namespace tilegrab
