// render_frame.cpp - turns a display state into the picture the player shows
#include "render/render_frame.hpp"

#include <cstring>

#include "common/failure_report.hpp"
#include "render/band_index_rows.hpp"
#include "render/color_tables.hpp"
#include "render/frame_layout.hpp"
#include "render/mixed_rows.hpp"
#include "render/pixel_tables.hpp"
#include "render/plane_scan.hpp"
#include "render/render_mixed.hpp"

namespace tilegrab {
namespace {

std::uint8_t* row_start(FrameImage& frame, std::size_t row) {
  return frame.bytes().data() + row * kFrameRowBytes;
}

// Fills a new frame band by band: the border row is rendered once into row 0 and copied to the
// other border rows; `write_picture(first_row)` writes the picture rows from image row 12 on.
template <typename BorderRow, typename PictureRows>
FrameImage render_bands(BorderRow write_border_row, PictureRows write_picture) {
  FrameImage frame;
  const std::uint8_t* const border_row = row_start(frame, 0);
  write_border_row(row_start(frame, 0));
  for (std::size_t row = 1; row < kBorderWidth; ++row) {
    std::memcpy(row_start(frame, row), border_row, kFrameRowBytes);
  }
  write_picture(row_start(frame, kBorderWidth));
  for (std::size_t row = kPictureEndRow; row < kFrameHeight; ++row) {
    std::memcpy(row_start(frame, row), border_row, kFrameRowBytes);
  }
  return frame;
}

// Copies the left and right border bands of the border row `border_row` over picture row `out`.
void copy_side_bands(const std::uint8_t* border_row, std::uint8_t* out) {
  constexpr std::size_t kBandBytes = kBorderWidth * kBytesPerPixel;
  std::memcpy(out, border_row, kBandBytes);
  std::memcpy(out + kPictureEndColumn * kBytesPerPixel, border_row, kBandBytes);
}

// Both planes scanned in step, each row's pair of index rows handed to
// `write_row(primary, secondary, out)`.
template <typename WriteRow>
FrameImage render_two_planes(const DisplayState& state, WriteRow write_row) {
  PlaneScan primary_scan(state.planes[kPrimaryPlane], state.pixels[kPrimaryPlane]);
  PlaneScan secondary_scan(state.planes[kSecondaryPlane], state.pixels[kSecondaryPlane]);
  BandIndexRows primary(primary_scan);
  BandIndexRows secondary(secondary_scan);
  return render_bands(
      [&](std::uint8_t* out) {
        std::array<std::uint8_t, kPaddedRowLength> primary_border;
        std::array<std::uint8_t, kPaddedRowLength> secondary_border;
        primary_border.fill(primary_scan.border_index());
        secondary_border.fill(secondary_scan.border_index());
        write_row(PaddedIndexRow(primary_border), PaddedIndexRow(secondary_border), out);
      },
      [&](std::uint8_t* out) {
        for (std::size_t row = 0; row < kPictureHeight; ++row, out += kFrameRowBytes) {
          const PaddedIndexRow primary_row = primary.next_picture_row();
          write_row(primary_row, secondary.next_picture_row(), out);
        }
      });
}

// Each pair of indexes looked up in `colors` (entry combined_index(primary, secondary)).
FrameImage render_combined(const DisplayState& state,
                           const std::array<Rgb, kCombinedIndexCount>& colors) {
  const PixelTable table = make_pixel_table(colors);
  return render_two_planes(
      state, [&](PaddedIndexRow primary, PaddedIndexRow secondary, std::uint8_t* out) {
        write_combined_row(table, primary, secondary, out);
      });
}

// Band by band: the pair columns of every tile in view first, all the band's rows of them at
// once, then the rows left to right, two pixels per lookup; the side bands are then copied over
// whatever the outer tiles wrote into them.
void write_plane_picture(const PairTable& table, PlaneScan& scan, const std::uint8_t* border_row,
                         std::uint8_t* picture) {
  constexpr std::size_t kTileOutputBytes = kTileWidth * kBytesPerPixel;  // 18
  const std::size_t first_byte = scan.first_tile_image_column() * kBytesPerPixel;
  std::array<TilePairColumns, kVisibleTileColumns> band_pairs;
  std::size_t rows_done = 0;
  while (rows_done < kPictureHeight) {
    const TileBand band = scan.next_band(kPictureHeight - rows_done);
    std::size_t tile = 0;
    scan.visit_band(band, [&](const std::uint8_t* tile_bytes, std::size_t) {
      band_pairs[tile++] = tile_pair_columns(tile_bytes);
    });
    std::uint8_t* const band_start = picture + rows_done * kFrameRowBytes;
    for (std::size_t row = 0; row < band.row_count; ++row) {
      std::uint8_t* const row_start = band_start + row * kFrameRowBytes;
      for (std::size_t t = 0; t < kVisibleTileColumns; ++t) {
        write_tile_row_pairs(table, band_pairs[t], band.first_pixel_row + row,
                             row_start + first_byte + t * kTileOutputBytes);
      }
      copy_side_bands(border_row, row_start);
    }
    rows_done += band.row_count;
  }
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
      [&](std::uint8_t* picture) { write_plane_picture(table, scan, border_row, picture); });
}

FrameImage render_mixed(const DisplayState& state, MixedRowPath path) {
  const PlanePalette& primary = state.planes[kPrimaryPlane].palette;
  const PlanePalette& secondary = state.planes[kSecondaryPlane].palette;
  if (path == MixedRowPath::portable) {
    return render_combined(state, build_mix_table(primary, secondary));
  }
  const MixComponents components = split_mix_components(primary, secondary);
  return render_two_planes(
      state, [&](PaddedIndexRow primary_row, PaddedIndexRow secondary_row, std::uint8_t* out) {
        write_mixed_row_vector(components, primary_row, secondary_row, out);
      });
}

FrameImage render_extended(const DisplayState& state) {
  switch (state.display_mode) {
    case DisplayMode::Color256:
      return render_combined(state, state.palette_256_rgb);
    case DisplayMode::PrimaryOnly:
      return render_plane(state.planes[kPrimaryPlane], state.pixels[kPrimaryPlane]);
    case DisplayMode::SecondaryOnly:
      return render_plane(state.planes[kSecondaryPlane], state.pixels[kSecondaryPlane]);
    case DisplayMode::Mixed:
      return render_mixed(
          state, mixed_row_vector_supported() ? MixedRowPath::vector : MixedRowPath::portable);
  }
  stop_on_internal_error("display mode outside its four values", std::source_location::current());
}

FrameImage render_frame(const DisplayState& state, DecodeMode mode) {
  return mode == DecodeMode::cdg
             ? render_plane(state.planes[kPrimaryPlane], state.pixels[kPrimaryPlane])
             : render_extended(state);
}

}  // namespace tilegrab
