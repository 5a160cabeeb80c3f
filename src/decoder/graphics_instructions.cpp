// graphics_instructions.cpp - the graphics instruction set on one plane, and the graphics pack
// handler that routes each pack to the planes of the write mode
#include <algorithm>
#include <cstring>

#include "common/failure_report.hpp"
#include "decoder/display_state.hpp"
#include "decoder/instruction_codes.hpp"
#include "decoder/operand_fields.hpp"
#include "decoder/plane_steps.hpp"
#include "decoder/tile_patterns.hpp"

namespace tilegrab {
namespace {

constexpr std::size_t kPaletteHighHalf = kPlanePaletteSize - kPaletteLoadEntries;  // 8

// Copies a whole tile in one go, which works because a tile's bytes lie together in memory,
// starting at its own row 0, column 0. Row and column are positions in memory, not on the screen,
// and are not checked here.
void store_tile(PixelMemory& pixels, std::size_t tile_row, std::size_t tile_column,
                const Tile& tile) {
  std::memcpy(&pixels.bytes[PixelMemory::byte_offset(tile_row, tile_column, 0, 0)], tile.data(),
              kTileBytes);
}

// The mask keeps the table index within 0-15: a colour byte of 0x35 picks tile 5.
const Tile& solid_tile(const Pack& pack, std::size_t color_byte) {
  return kSolidTiles[pack.data(color_byte) & kColorIndexMask];
}

void fill_tile_column(PixelMemory& pixels, std::size_t tile_column, const Tile& tile) {
  for (std::size_t tile_row = 0; tile_row < kTileRows; ++tile_row) {
    store_tile(pixels, tile_row, tile_column, tile);
  }
}

void fill_tile_row(PixelMemory& pixels, std::size_t tile_row, const Tile& tile) {
  for (std::size_t tile_column = 0; tile_column < kTileColumns; ++tile_column) {
    store_tile(pixels, tile_row, tile_column, tile);
  }
}

void fill_with(PixelMemory& pixels, const Tile& tile) {
  // The filled part is copied onto the rest, doubling each time: a few long copies run much
  // faster than 900 short ones.
  std::uint8_t* bytes = pixels.bytes.data();
  std::memcpy(bytes, tile.data(), kTileBytes);
  for (std::size_t filled = kTileBytes; filled < kPixelMemoryBytes;) {
    // Copying no more than is already filled keeps source and destination apart, as memcpy
    // requires. Over 900 tiles the filled part grows 1, 2, 4 and so on to 512, and the last copy
    // is cut to the remaining 388.
    const std::size_t count = std::min(filled, kPixelMemoryBytes - filled);
    std::memcpy(bytes + filled, bytes, count);
    filled += count;
  }
}

std::uint8_t scroll_command(std::uint8_t field) {
  return (field >> kScrollCommandShift) & kScrollCommandMask;
}

// Moves `origin` one step for `command` (back for 1, on for 2, wrapping at `count`);
// true when it moved, which is when a tile column or row comes in.
bool move_origin(std::uint64_t& origin, std::uint8_t command, std::uint64_t count) {
  switch (command) {
    case kScrollRightOrDown:
      // The origin is unsigned, so adding count - 1 steps back without passing below zero: 0 with
      // a count of 50 becomes 49.
      origin = (origin + count - 1) % count;
      return true;
    case kScrollLeftOrUp:
      origin = (origin + 1) % count;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Reports no result itself: a write to the pixels is left in pixels_changed, which the pack
// handler collects with take_pixels_changed.
void PlaneState::apply_instruction(const Pack& pack, PixelMemory& pixels) {
  const std::uint8_t code = pack.instruction();
  switch (code) {
    case graphics_code::kMemoryPreset: {
      const Tile& tile = solid_tile(pack, kPresetColorByte);
      fill_with(pixels, tile);
      // The tile origin can stay where it is, since it makes no difference while all tiles are
      // alike.
      pixel_offset_x = 0;
      pixel_offset_y = 0;
      // Set even when the memory already held this colour, so a repeated preset gives the same
      // answer as the first; DecodePass relies on that.
      pixels_changed = 1;
      return;
    }
    case graphics_code::kBorderPreset:
      border_color = pack.data(kPresetColorByte) & kColorIndexMask;
      return;
    case graphics_code::kTileBlock:
    case graphics_code::kTileBlockXor:
      draw_tile_block(pack, pixels, code == graphics_code::kTileBlockXor);
      return;
    case graphics_code::kScrollPreset:
    case graphics_code::kScrollCopy: {
      const bool fills = code == graphics_code::kScrollPreset;
      const Tile& tile = solid_tile(pack, kScrollColorByte);
      const std::uint8_t horizontal = pack.data(kScrollHorizontalByte);
      const std::uint8_t vertical = pack.data(kScrollVerticalByte);

      const std::uint8_t h = scroll_command(horizontal);
      // move_origin has to come first in the condition: a ScrollCopy must move the origin too,
      // though it fills nothing. Its outgoing column then comes back in on the other side.
      if (move_origin(origin_column, h, kTileColumns) && fills) {
        // The column that comes in: screen column 0 after moving right, 49 after moving left.
        const std::uint64_t incoming = h == kScrollRightOrDown
                                           ? origin_column
                                           : (origin_column + kTileColumns - 1) % kTileColumns;
        fill_tile_column(pixels, incoming, tile);
        pixels_changed = 1;
      }
      // The offset replaces the old one instead of adding to it, and is taken even when the
      // command moves nothing.
      pixel_offset_x =
          std::min<std::uint64_t>(horizontal & kHorizontalOffsetMask, kMaxPixelOffsetX);

      const std::uint8_t v = scroll_command(vertical);
      if (move_origin(origin_row, v, kTileRows) && fills) {
        const std::uint64_t incoming =
            v == kScrollRightOrDown ? origin_row : (origin_row + kTileRows - 1) % kTileRows;
        fill_tile_row(pixels, incoming, tile);
        pixels_changed = 1;
      }
      pixel_offset_y = std::min<std::uint64_t>(vertical & kVerticalOffsetMask, kMaxPixelOffsetY);
      return;
    }
    case graphics_code::kLoadColorTableLow:
      load_palette(pack, 0);
      return;
    case graphics_code::kLoadColorTableHigh:
      load_palette(pack, kPaletteHighHalf);
      return;
    default:
      return;  // not an instruction of this set
  }
}

// Only the two halves are accepted, so eight entries from the start index always fit the palette.
// The result tells whether an entry took a new value; load_palette_block decides whether that
// shows.
bool PlaneState::load_palette(const Pack& pack, std::size_t load_start_index) {
  check_invariant(load_start_index == 0 || load_start_index == kPaletteHighHalf,
                  "assertion failed: load_start_index == 0 || load_start_index == 8");
  bool changed = false;
  for (std::size_t i = 0; i < kPaletteLoadEntries; ++i) {
    // For example, bytes 0x2D and 0x1A give red 11, green 5 and blue 10.
    const Rgb color = decode_load_color(pack.data(2 * i), pack.data(2 * i + 1));
    Rgb& entry = palette[load_start_index + i];
    changed |= entry != color;
    entry = color;
  }
  return changed;
}

bool DisplayState::apply_graphics_pack(const Pack& pack) {
  if (display_mode == DisplayMode::Color256) {
    return apply_color256_graphics_pack(*this, pack);
  }
  bool changed = false;
  if (writes_primary(write_mode)) {
    changed |= apply_instruction_and_compare(planes[kPrimaryPlane], pixels[kPrimaryPlane], pack);
  }
  if (writes_secondary(write_mode)) {
    changed |=
        apply_instruction_and_compare(planes[kSecondaryPlane], pixels[kSecondaryPlane], pack);
  }
  // take_pixels_changed stands on the left so that it always runs: skipped, it would leave a flag
  // set and the next pack would report a change that was not its own.
  return take_pixels_changed() || changed;
}

}  // namespace tilegrab
