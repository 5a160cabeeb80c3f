// color256_graphics.cpp - graphics packs while both planes form one 8-bit colour index: the
// instruction runs on the primary plane, and the secondary plane follows where the picture needs it
#include <algorithm>
#include <string>

#include "common/failure_report.hpp"
#include "decoder/instruction_codes.hpp"
#include "decoder/plane_steps.hpp"

namespace tilegrab {
namespace {

// The instruction on the primary plane; true when that plane changed in any field.
bool apply_to_primary(DisplayState& state, const Pack& pack) {
  PlaneState& primary = state.planes[kPrimaryPlane];
  switch (pack.instruction()) {
    case graphics_code::kMemoryPreset:
    case graphics_code::kBorderPreset:
    case graphics_code::kTileBlock:
    case graphics_code::kScrollPreset:
    case graphics_code::kScrollCopy:
    case graphics_code::kTileBlockXor:
      return apply_instruction_and_compare(primary, state.pixels[kPrimaryPlane], pack);
    case graphics_code::kLoadColorTableLow:
    case graphics_code::kLoadColorTableHigh:
      // Into the loaded 256-colour table; the plane palettes stay as they are.
      state.load_palette_block(
          pack, static_cast<std::size_t>(pack.instruction() - graphics_code::kLoadColorTableLow) *
                    kPaletteLoadEntries);
      return false;
    default:
      return false;
  }
}

// Keeps the secondary plane, the high four bits of every index, in step with the primary plane,
// so that presets and scroll fills give whole 8-bit indexes. True when it changed.
bool follow_on_secondary(DisplayState& state, const Pack& pack) {
  PlaneState& secondary = state.planes[kSecondaryPlane];
  switch (pack.instruction()) {
    case graphics_code::kMemoryPreset:
      std::fill(state.pixels[kSecondaryPlane].bytes.begin(),
                state.pixels[kSecondaryPlane].bytes.end(), std::uint8_t{0});
      secondary.pixel_offset_x = 0;
      secondary.pixel_offset_y = 0;
      return true;
    case graphics_code::kBorderPreset: {
      const bool changed = secondary.border_color != 0;
      secondary.border_color = 0;
      return changed;
    }
    case graphics_code::kScrollPreset:
    case graphics_code::kScrollCopy:
      return apply_instruction_and_compare(secondary, state.pixels[kSecondaryPlane], pack);
    default:
      return false;  // graphics tile blocks write the low four bits only
  }
}

}  // namespace

bool apply_color256_graphics_pack(DisplayState& state, const Pack& pack) {
  switch (state.write_mode) {
    case WriteMode::NoWrite:
      return false;
    case WriteMode::Primary:
    case WriteMode::Secondary:
      // Memory control never pairs Color256 with a single plane.
      stop_on_internal_error(std::string("write mode ") + write_mode_name(state.write_mode) +
                                 " should be impossible for 256-color display mode",
                             SourceLocation::current());
    case WriteMode::Both:
      break;
  }
  bool changed = apply_to_primary(state, pack);
  changed |= follow_on_secondary(state, pack);
  return state.take_pixels_changed() || changed;
}

}  // namespace tilegrab
