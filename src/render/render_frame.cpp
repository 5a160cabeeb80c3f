// render_frame.cpp - turns a display state into the picture the player shows
//
// Every composition takes the same steps: the planes it shows are scanned into rows of colour
// indexes (plane_scan.hpp), and one row kernel turns each row's indexes into its pixels: a
// palette lookup for one plane (palette_rows.hpp), sums of two planes' components for Mixed
// (mixed_rows.hpp), and the 256-colour table for Color256 (color256_rows.hpp).
#include "render/render_frame.hpp"

#include <cstring>

#include "common/failure_report.hpp"
#include "render/color256_rows.hpp"
#include "render/color_tables.hpp"
#include "render/mixed_rows.hpp"
#include "render/palette_rows.hpp"
#include "render/plane_scan.hpp"
#include "render/visible_window.hpp"

namespace tilegrab {
namespace {

std::uint8_t* row_start(FrameImage& frame, std::size_t row) {
  return frame.bytes().data() + row * kFrameRowBytes;
}

// The bottom border band is written last. Until then its bytes hold what the scans work in, so
// rendering a frame needs no memory besides the frame.
std::uint8_t* scan_rows(FrameImage& frame, std::size_t plane) {
  static_assert(kPlaneCount * kScanBytes <= (kFrameHeight - kPictureEndRow) * kFrameRowBytes);
  return row_start(frame, kPictureEndRow) + plane * kScanBytes;
}

// Fills `frame` from the index rows of `scans` (one or two planes): `write_row(out, rows...)`
// composes one frame row. The border row is composed once and copied to the other 23 rows of the
// top and bottom bands.
template <typename WriteRow, typename... Scans>
void compose_frame(FrameImage& frame, WriteRow write_row, Scans&... scans) {
  write_row(row_start(frame, 0), scans.border_row()...);
  for (std::size_t row = 1; row < kBorderWidth; ++row) {
    std::memcpy(row_start(frame, row), row_start(frame, 0), kFrameRowBytes);
  }
  for (std::size_t row = kBorderWidth; row < kPictureEndRow; ++row) {
    write_row(row_start(frame, row), scans.next_picture_row()...);
  }
  for (std::size_t row = kPictureEndRow; row < kFrameHeight; ++row) {
    std::memcpy(row_start(frame, row), row_start(frame, 0), kFrameRowBytes);
  }
}

void render_plane_into(const PlaneState& plane, const PixelMemory& pixels, FrameImage& frame) {
  const ComponentTables colors = split_components(expand_palette(plane.palette));
  PlaneScan scan(plane, pixels, scan_rows(frame, kPrimaryPlane));
  compose_frame(
      frame,
      [&](std::uint8_t* out, const std::uint8_t* indexes) {
        write_palette_row(colors, indexes, out);
      },
      scan);
}

// Both planes scanned in step, each with its own scroll position and border colour.
template <typename WriteRow>
void render_two_planes_into(const DisplayState& state, FrameImage& frame, WriteRow write_row) {
  PlaneScan primary(state.planes[kPrimaryPlane], state.pixels[kPrimaryPlane],
                    scan_rows(frame, kPrimaryPlane));
  PlaneScan secondary(state.planes[kSecondaryPlane], state.pixels[kSecondaryPlane],
                      scan_rows(frame, kSecondaryPlane));
  compose_frame(frame, write_row, primary, secondary);
}

void render_mixed_into(const DisplayState& state, FrameImage& frame) {
  const ComponentTables primary = split_components(state.planes[kPrimaryPlane].palette);
  const ComponentTables secondary = split_components(state.planes[kSecondaryPlane].palette);
  render_two_planes_into(state, frame,
                         [&](std::uint8_t* out, const std::uint8_t* primary_indexes,
                             const std::uint8_t* secondary_indexes) {
                           write_mixed_row(primary, secondary, primary_indexes, secondary_indexes,
                                           out);
                         });
}

void render_color256_into(const DisplayState& state, FrameImage& frame) {
  const Color256Table table = make_color256_table(state.palette_256_rgb);
  render_two_planes_into(state, frame,
                         [&](std::uint8_t* out, const std::uint8_t* primary_indexes,
                             const std::uint8_t* secondary_indexes) {
                           write_color256_row(table, primary_indexes, secondary_indexes, out);
                         });
}

void render_extended_into(const DisplayState& state, FrameImage& frame) {
  switch (state.display_mode) {
    case DisplayMode::Color256:
      render_color256_into(state, frame);
      return;
    case DisplayMode::PrimaryOnly:
      render_plane_into(state.planes[kPrimaryPlane], state.pixels[kPrimaryPlane], frame);
      return;
    case DisplayMode::SecondaryOnly:
      render_plane_into(state.planes[kSecondaryPlane], state.pixels[kSecondaryPlane], frame);
      return;
    case DisplayMode::Mixed:
      render_mixed_into(state, frame);
      return;
  }
  stop_on_internal_error("display mode outside its four values", SourceLocation::current());
}

}  // namespace

void render_frame_into(const DisplayState& state, DecodeMode mode, FrameImage& frame) {
  if (mode == DecodeMode::cdg) {
    render_plane_into(state.planes[kPrimaryPlane], state.pixels[kPrimaryPlane], frame);
  } else {
    render_extended_into(state, frame);
  }
}

void copy_rendered_fields(const DisplayState& state, DecodeMode mode, DisplayState& copy) {
  const auto copy_plane = [&](std::size_t plane) {
    copy.planes[plane] = state.planes[plane];
    copy.pixels[plane] = state.pixels[plane];
  };
  if (mode == DecodeMode::cdg) {
    copy_plane(kPrimaryPlane);
    return;
  }
  copy.display_mode = state.display_mode;
  switch (state.display_mode) {
    case DisplayMode::PrimaryOnly:
      copy_plane(kPrimaryPlane);
      return;
    case DisplayMode::SecondaryOnly:
      copy_plane(kSecondaryPlane);
      return;
    case DisplayMode::Color256:
      copy.palette_256_rgb = state.palette_256_rgb;
      [[fallthrough]];
    case DisplayMode::Mixed:
      copy_plane(kPrimaryPlane);
      copy_plane(kSecondaryPlane);
      return;
  }
}

FrameImage render_frame(const DisplayState& state, DecodeMode mode) {
  FrameImage frame;
  render_frame_into(state, mode, frame);
  return frame;
}

FrameImage render_plane(const PlaneState& plane, const PixelMemory& pixels) {
  FrameImage frame;
  render_plane_into(plane, pixels, frame);
  return frame;
}

FrameImage render_extended(const DisplayState& state) {
  FrameImage frame;
  render_extended_into(state, frame);
  return frame;
}

}  // namespace tilegrab
