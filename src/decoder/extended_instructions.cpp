// extended_instructions.cpp - the extended graphics instruction set: memory control, tile blocks
// on the secondary plane and the 256-colour table loads
#include "decoder/display_state.hpp"
#include "decoder/instruction_codes.hpp"
#include "decoder/operand_fields.hpp"
#include "decoder/plane_steps.hpp"

namespace tilegrab {
namespace {

// Sets the write and display modes; refuses the pairs that would put Color256 together with
// one plane only. True when the display mode or the 256-colour table in effect changed.
bool apply_memory_control(DisplayState& state, const Pack& pack) {
  const std::uint8_t operand = pack.data(0);
  const auto write_mode = static_cast<WriteMode>(operand & kWriteModeMask);
  const auto display_mode =
      static_cast<DisplayMode>((operand >> kDisplayModeShift) & kDisplayModeMask);
  const bool single_plane = write_mode == WriteMode::Primary || write_mode == WriteMode::Secondary;
  if (display_mode == DisplayMode::Color256 && single_plane) {
    return false;
  }
  state.write_mode = write_mode;
  const bool display_mode_changed = state.display_mode != display_mode;
  state.display_mode = display_mode;
  if (write_mode != WriteMode::Both || display_mode != DisplayMode::Color256) {
    return display_mode_changed;
  }
  // Both planes in Color256: the table as loaded goes into effect.
  bool table_changed = false;
  for (std::size_t i = 0; i < kPalette256Size; ++i) {
    const Rgb& loaded = state.palette_256[i];
    const Rgb in_effect{
        static_cast<std::uint8_t>((loaded.red & kComponent6Mask) << kComponent6To8Shift),
        static_cast<std::uint8_t>((loaded.green & kComponent6Mask) << kComponent6To8Shift),
        static_cast<std::uint8_t>((loaded.blue & kComponent6Mask) << kComponent6To8Shift),
    };
    table_changed |= state.palette_256_rgb[i] != in_effect;
    state.palette_256_rgb[i] = in_effect;
  }
  return table_changed || display_mode_changed;
}

// Gives sixteen entries of the loaded 256-colour table new low bits; the table in effect is not
// touched, so this never changes the picture.
void load_color_low_bits(DisplayState& state, const Pack& pack) {
  const std::size_t base =
      static_cast<std::size_t>(pack.instruction() - extended_code::kLoadColorLowBitsFirst) *
      kLowBitsEntries;
  for (std::size_t i = 0; i < kLowBitsEntries; ++i) {
    const std::uint8_t bits = pack.data(i);
    Rgb& entry = state.palette_256[base + i];
    entry.red = static_cast<std::uint8_t>((entry.red & kHighBitsMask) |
                                          ((bits >> kLowRedShift) & kLowBitsMask));
    entry.green = static_cast<std::uint8_t>((entry.green & kHighBitsMask) |
                                            ((bits >> kLowGreenShift) & kLowBitsMask));
    entry.blue = static_cast<std::uint8_t>((entry.blue & kHighBitsMask) |
                                           ((bits >> kLowBlueShift) & kLowBitsMask));
  }
}

std::uint8_t with_high_bits(std::uint8_t component6, std::uint8_t component4) {
  return static_cast<std::uint8_t>((component6 & kLowBitsMask) | (component4 << kLowBitsCount));
}

std::size_t color_table_256_start(std::uint8_t code) {
  return static_cast<std::size_t>(code - extended_code::kLoadColorTable256First) *
         kPaletteLoadEntries;
}

}  // namespace

bool DisplayState::apply_extended_pack(const Pack& pack) {
  const std::uint8_t code = pack.instruction();
  if (code == extended_code::kMemoryControl) {
    return apply_memory_control(*this, pack);
  }
  if (display_mode != DisplayMode::Color256) {
    // Only the first two table loads act here, on the plane palettes.
    if (code >= extended_code::kLoadColorTable256First &&
        code <= extended_code::kLoadPlaneColorTableLast) {
      return load_palette_block(pack, color_table_256_start(code));
    }
    return false;
  }
  // Color256: the write mode plays no part.
  if (code == extended_code::kTileBlock || code == extended_code::kTileBlockXor) {
    // Changed exactly when the tile was drawn.
    planes[kSecondaryPlane].draw_tile_block(pack, pixels[kSecondaryPlane],
                                            code == extended_code::kTileBlockXor);
    return take_pixels_changed();
  }
  if (code >= extended_code::kLoadColorTable256First &&
      code <= extended_code::kLoadColorTable256Last) {
    return load_palette_block(pack, color_table_256_start(code));
  }
  if (code >= extended_code::kLoadColorLowBitsFirst &&
      code <= extended_code::kLoadColorLowBitsLast) {
    load_color_low_bits(*this, pack);
  }
  return false;
}

bool DisplayState::load_palette_block(const Pack& pack, std::size_t start) {
  if (display_mode == DisplayMode::Color256) {
    // Bits 2-5 of each component; the loaded table is not what the renderer reads.
    for (std::size_t i = 0; i < kPaletteLoadEntries; ++i) {
      const Rgb color = decode_load_color(pack.data(2 * i), pack.data(2 * i + 1));
      Rgb& entry = palette_256[start + i];
      entry.red = with_high_bits(entry.red, color.red);
      entry.green = with_high_bits(entry.green, color.green);
      entry.blue = with_high_bits(entry.blue, color.blue);
    }
    return false;
  }
  // A plane's palette change counts only when the display mode shows that plane.
  bool changed = false;
  if (writes_primary(write_mode)) {
    const bool loaded = planes[kPrimaryPlane].load_palette(pack, start);
    changed |=
        loaded && (display_mode == DisplayMode::PrimaryOnly || display_mode == DisplayMode::Mixed);
  }
  if (writes_secondary(write_mode)) {
    const bool loaded = planes[kSecondaryPlane].load_palette(pack, start);
    changed |= loaded &&
               (display_mode == DisplayMode::SecondaryOnly || display_mode == DisplayMode::Mixed);
  }
  return changed;
}

}  // namespace tilegrab
