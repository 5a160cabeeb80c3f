// decoder_test_support.cpp - applying test packs, describing state differences, and writing
// pixels independently of the decoder's own tile code
#include "decoder_test_support.hpp"

#include <sstream>

namespace tilegrab::testing {
namespace {

// Writes the first difference between two planes to `out`; true if there is one.
bool describe_plane_difference(const PlaneState& a, const PlaneState& b, std::size_t plane,
                               std::ostringstream& out) {
  // Returns true on each call, so a caller can describe a difference and leave in a single return
  // statement.
  auto field = [&](const char* name, std::uint64_t x, std::uint64_t y) {
    out << "planes[" << plane << "]." << name << " (" << x << " vs " << y << ")";
    return true;
  };
  // The channels are compared as one array, so the text carries a fixed "0 vs 0" and does not tell
  // which channel differs.
  if (a.channel_enabled != b.channel_enabled) {
    return field("channel_enabled", 0, 0);
  }
  if (a.border_color != b.border_color) {
    return field("border_color", a.border_color, b.border_color);
  }
  if (a.pixel_offset_x != b.pixel_offset_x) {
    return field("pixel_offset_x", a.pixel_offset_x, b.pixel_offset_x);
  }
  if (a.pixel_offset_y != b.pixel_offset_y) {
    return field("pixel_offset_y", a.pixel_offset_y, b.pixel_offset_y);
  }
  if (a.origin_column != b.origin_column) {
    return field("origin_column", a.origin_column, b.origin_column);
  }
  if (a.origin_row != b.origin_row) {
    return field("origin_row", a.origin_row, b.origin_row);
  }
  for (std::size_t i = 0; i < a.palette.size(); ++i) {
    // Both printed numbers are the index, not colours: "palette entry (5 vs 5)" says that entry 5
    // differs.
    if (a.palette[i] != b.palette[i]) {
      return field("palette entry", i, i);
    }
  }
  if (a.pixels_changed != b.pixels_changed) {
    return field("pixels_changed", a.pixels_changed, b.pixels_changed);
  }
  return false;
}

// Turns a byte offset back into a tile position by undoing the layout row * kTileRowBytes + column
// * kTileBytes. Byte 7 * kTileRowBytes + 31 * kTileBytes + 4 is reported as tile row 7, column 31;
// the bit-plane and pixel row must be worked out from the byte number.
bool describe_pixels_difference(const PixelMemory& a, const PixelMemory& b, std::size_t plane,
                                std::ostringstream& out) {
  for (std::size_t i = 0; i < a.bytes.size(); ++i) {
    if (a.bytes[i] != b.bytes[i]) {
      out << "pixels[" << plane << "] byte " << i << " (tile row " << i / kTileRowBytes
          << ", column " << i % kTileRowBytes / kTileBytes << ")";
      return true;
    }
  }
  return false;
}

}  // namespace

std::string first_difference(const DisplayState& a, const DisplayState& b) {
  std::ostringstream out;
  for (std::size_t plane = 0; plane < kPlaneCount; ++plane) {
    // The || skips the pixel comparison once a field differs, so `out` holds a single description
    // when it is returned.
    if (describe_plane_difference(a.planes[plane], b.planes[plane], plane, out) ||
        describe_pixels_difference(a.pixels[plane], b.pixels[plane], plane, out)) {
      return out.str();
    }
  }
  for (std::size_t i = 0; i < kPalette256Size; ++i) {
    if (a.palette_256[i] != b.palette_256[i]) {
      out << "palette_256 entry " << i;
      return out.str();
    }
    if (a.palette_256_rgb[i] != b.palette_256_rgb[i]) {
      out << "palette_256_rgb entry " << i;
      return out.str();
    }
  }
  // The modes come last, and the display mode is looked at only when the write modes agree. If
  // nothing differed, nothing was written and the result is the empty string.
  if (a.write_mode != b.write_mode) {
    out << "write_mode (" << write_mode_name(a.write_mode) << " vs "
        << write_mode_name(b.write_mode) << ")";
  } else if (a.display_mode != b.display_mode) {
    out << "display_mode (" << static_cast<int>(a.display_mode) << " vs "
        << static_cast<int>(b.display_mode) << ")";
  }
  return out.str();
}

void check_instruction_case(const InstructionCase& row, DecodeMode mode) {
  DisplayState state;
  row.prepare(state);
  // Copied after `prepare` and before the pack runs, so `expect` edits the prepared state and a
  // change it does not name shows up as a difference.
  DisplayState expected = state;
  row.expect(expected);
  EXPECT_EQ(run_pack(state, row.pack, mode), row.changed);
  EXPECT_EQ(first_difference(state, expected), "") << "(actual vs expected)";
}

// The lambda captures by value, since it runs long after the arguments are gone. `more` goes last,
// so it sees the two modes already set and may override them.
StateEdit modes(WriteMode write, DisplayMode display, StateEdit more) {
  return [=](DisplayState& s) {
    s.write_mode = write;
    s.display_mode = display;
    more(s);
  };
}

StateEdit tile_of(std::size_t plane, std::size_t row, std::size_t column, std::uint8_t color) {
  return [=](DisplayState& s) { fill_tile(s.pixels[plane], row, column, color); };
}

// The eight colours are copied into the edit, so a temporary may be passed. `start` + 7 must stay
// inside the palette; there is no bounds check.
StateEdit palette_from(std::size_t plane, std::size_t start, const EightColors& colors) {
  return [=](DisplayState& s) {
    for (std::size_t i = 0; i < colors.size(); ++i) {
      s.planes[plane].palette[start + i] = colors[i];
    }
  };
}

void fill_all(PixelMemory& pixels, std::uint8_t color) {
  for (std::size_t row = 0; row < kTileRows; ++row) {
    for (std::size_t column = 0; column < kTileColumns; ++column) {
      fill_tile(pixels, row, column, color);
    }
  }
}

void fill_tile(PixelMemory& pixels, std::size_t tile_row, std::size_t tile_column,
               std::uint8_t color) {
  for (std::size_t y = 0; y < kTileHeight; ++y) {
    for (std::size_t x = 0; x < kTileWidth; ++x) {
      set_color_index(pixels, tile_row, tile_column, y, x, color);
    }
  }
}

bool tile_is(const PixelMemory& pixels, std::size_t tile_row, std::size_t tile_column,
             std::uint8_t color) {
  for (std::size_t y = 0; y < kTileHeight; ++y) {
    for (std::size_t x = 0; x < kTileWidth; ++x) {
      if (pixels.color_index(tile_row, tile_column, y, x) != color) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace tilegrab::testing
