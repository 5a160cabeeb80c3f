// render_frame.cpp - turns a display state into the picture the player shows
#include "render/render_frame.hpp"

#include <cstring>

#include "common/fatal_failure.hpp"
#include "render/color_tables.hpp"
#include "render/frame_layout.hpp"
#include "render/pixel_tables.hpp"
#include "render/plane_scan.hpp"

namespace tilegrab {
namespace {

// Fills a new frame band by band: the border row is rendered once into row 0 and copied to the
// other border rows; each picture row comes from `write_picture_row`.
template <typename BorderRow, typename PictureRow>
FrameImage render_bands(BorderRow write_border_row, PictureRow write_picture_row) {
  FrameImage frame;
  std::uint8_t* const bytes = frame.bytes().data();
  const auto row_start = [bytes](std::size_t row) { return bytes + row * kFrameRowBytes; };
  write_border_row(row_start(0));
  for (std::size_t row = 1; row < kBorderWidth; ++row) {
    std::memcpy(row_start(row), row_start(0), kFrameRowBytes);
  }
  for (std::size_t row = kBorderWidth; row < kPictureEndRow; ++row) {
    write_picture_row(row_start(row));
  }
  for (std::size_t row = kPictureEndRow; row < kFrameHeight; ++row) {
    std::memcpy(row_start(row), row_start(0), kFrameRowBytes);
  }
  return frame;
}

// Both planes scanned in step, each pair of indexes looked up in `colors` (entry
// combined_index(primary, secondary)).
FrameImage render_two_planes(const DisplayState& state,
                             const std::array<Rgb, kCombinedIndexCount>& colors) {
  const PixelTable table = make_pixel_table(colors);
  PlaneScan primary(state.planes[kPrimaryPlane], state.pixels[kPrimaryPlane]);
  PlaneScan secondary(state.planes[kSecondaryPlane], state.pixels[kSecondaryPlane]);
  IndexRow primary_row;
  IndexRow secondary_row;
  return render_bands(
      [&](std::uint8_t* out) {
        primary_row.fill(primary.border_index());
        secondary_row.fill(secondary.border_index());
        write_combined_row(table, primary_row, secondary_row, out);
      },
      [&](std::uint8_t* out) {
        primary.next_picture_row(primary_row);
        secondary.next_picture_row(secondary_row);
        write_combined_row(table, primary_row, secondary_row, out);
      });
}

}  // namespace

FrameImage render_plane(const PlaneState& plane, const PixelMemory& pixels) {
  const PairTable table = make_pair_table(expand_palette(plane.palette));
  PlaneScan scan(plane, pixels);
  std::uint8_t* border_row = nullptr;
  return render_bands(
      [&](std::uint8_t* out) {
        IndexRow row;
        row.fill(scan.border_index());
        write_pair_row(table, row, out);
        border_row = out;
      },
      [&](std::uint8_t* out) {
        // Straight from the bit-planes to the pixels, two pixels per lookup; the bands are
        // copied over whatever the outer tiles wrote into them.
        scan.visit_next_picture_row([&](const std::uint8_t* row_bytes, std::size_t first_column) {
          write_tile_pairs(table, row_bytes, out + first_column * kBytesPerPixel);
        });
        std::memcpy(out, border_row, kBorderWidth * kBytesPerPixel);
        std::memcpy(out + kPictureEndColumn * kBytesPerPixel, border_row,
                    kBorderWidth * kBytesPerPixel);
      });
}

FrameImage render_extended(const DisplayState& state) {
  switch (state.display_mode) {
    case DisplayMode::Color256:
      return render_two_planes(state, state.palette_256_rgb);
    case DisplayMode::PrimaryOnly:
      return render_plane(state.planes[kPrimaryPlane], state.pixels[kPrimaryPlane]);
    case DisplayMode::SecondaryOnly:
      return render_plane(state.planes[kSecondaryPlane], state.pixels[kSecondaryPlane]);
    case DisplayMode::Mixed:
      return render_two_planes(state, build_mix_table(state.planes[kPrimaryPlane].palette,
                                                      state.planes[kSecondaryPlane].palette));
  }
  fatal_failure("display mode outside its four values");
}

FrameImage render_frame(const DisplayState& state, DecodeMode mode) {
  return mode == DecodeMode::cdg
             ? render_plane(state.planes[kPrimaryPlane], state.pixels[kPrimaryPlane])
             : render_extended(state);
}

}  // namespace tilegrab
