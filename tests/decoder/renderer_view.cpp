// renderer_view.cpp - compares two decoder states by what the frame renderer reads of them
#include "renderer_view.hpp"

namespace tilegrab::testing {
namespace {

// These fields place the picture and matter in every display mode. The plane's palette is left out
// because the 256-colour mode does not use it.
bool plane_geometry_equal(const PlaneState& a, const PlaneState& b) {
  return a.border_color == b.border_color && a.pixel_offset_x == b.pixel_offset_x &&
         a.pixel_offset_y == b.pixel_offset_y && a.origin_column == b.origin_column &&
         a.origin_row == b.origin_row;
}

// One plane as a 16-colour picture: geometry, palette and pixels.
bool plane_picture_equal(const DisplayState& a, const DisplayState& b, std::size_t plane) {
  return plane_geometry_equal(a.planes[plane], b.planes[plane]) &&
         a.planes[plane].palette == b.planes[plane].palette && a.pixels[plane] == b.pixels[plane];
}

}  // namespace

// Compares only what the current display mode shows, so two states that differ in a hidden plane
// still count as equal.
bool renderer_view_equal(const DisplayState& a, const DisplayState& b) {
  if (a.display_mode != b.display_mode) {
    return false;
  }
  switch (a.display_mode) {
    case DisplayMode::PrimaryOnly:
      return plane_picture_equal(a, b, kPrimaryPlane);
    case DisplayMode::SecondaryOnly:
      return plane_picture_equal(a, b, kSecondaryPlane);
    case DisplayMode::Mixed:
      return plane_picture_equal(a, b, kPrimaryPlane) && plane_picture_equal(a, b, kSecondaryPlane);
    case DisplayMode::Color256:
      // Both planes supply pixels here, and colours come from palette_256_rgb, so differing plane
      // palettes are ignored.
      for (std::size_t plane = 0; plane < kPlaneCount; ++plane) {
        if (!plane_geometry_equal(a.planes[plane], b.planes[plane]) ||
            a.pixels[plane] != b.pixels[plane]) {
          return false;
        }
      }
      return a.palette_256_rgb == b.palette_256_rgb;
  }
  // Reached only if the mode holds none of the four enumerators; such states count as different.
  return false;
}

// Stricter than renderer_view_equal: hidden planes and unused palettes count too. The write mode
// and channel flags are not compared.
bool renderer_fields_equal(const DisplayState& a, const DisplayState& b) {
  return a.display_mode == b.display_mode && a.palette_256_rgb == b.palette_256_rgb &&
         plane_picture_equal(a, b, kPrimaryPlane) && plane_picture_equal(a, b, kSecondaryPlane);
}

}  // namespace tilegrab::testing
