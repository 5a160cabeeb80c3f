// plane_steps.hpp - steps the pack handlers share: which planes a write mode reaches, and
// running one instruction on one plane while noting whether the plane changed
#pragma once

#include "decoder/display_state.hpp"
#include "decoder/instruction_codes.hpp"

namespace tilegrab {

inline bool writes_primary(WriteMode mode) {
  return mode == WriteMode::Primary || mode == WriteMode::Both;
}

inline bool writes_secondary(WriteMode mode) {
  return mode == WriteMode::Secondary || mode == WriteMode::Both;
}

// Runs the pack's instruction on `plane`; true when any field of the plane, `pixels_changed`
// included, differs afterwards.
inline bool apply_instruction_and_compare(PlaneState& plane, PixelMemory& pixels,
                                          const Pack& pack) {
  const std::uint8_t code = pack.instruction();
  if (code == graphics_code::kTileBlock || code == graphics_code::kTileBlockXor) {
    // The most frequent instruction writes only pixel memory and pixels_changed, so the plane
    // compares unequal exactly when the tile was drawn; no copy is needed.
    plane.draw_tile_block(pack, pixels, code == graphics_code::kTileBlockXor);
    return plane.pixels_changed != 0;
  }
  const PlaneState before = plane;
  plane.apply_instruction(pack, pixels);
  // A drawn tile differs in pixels_changed already; the whole comparison is for the rest.
  return plane.pixels_changed != 0 || plane != before;
}

// The graphics pack handler while the display mode is Color256 (both planes form one 8-bit
// index); the write mode must be NoWrite or Both there.
bool apply_color256_graphics_pack(DisplayState& state, const Pack& pack);

}  // namespace tilegrab
