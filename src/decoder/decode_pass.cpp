// decode_pass.cpp - one display state taken through a file's packs in order, with repeated
// memory presets answered without refilling the memory
#include "decoder/decode_pass.hpp"

#include "decoder/apply_pack.hpp"
#include "decoder/instruction_codes.hpp"
#include "decoder/operand_fields.hpp"

namespace tilegrab {

DecodePass::DecodePass(DecodeMode mode) : state_(std::make_unique<DisplayState>()), mode_(mode) {}

namespace {

bool is_tile_block(std::uint8_t code) {
  return code == graphics_code::kTileBlock || code == graphics_code::kTileBlockXor;
}

}  // namespace

bool DecodePass::apply_to_handler(const Pack& pack) {
  const bool graphics = pack.command() == kGraphicsCommand;
  // Most packs that reach a handler are tile blocks on the primary plane alone. They write the
  // plane's memory and nothing else, so the result is whether the tile was drawn; the general
  // handler would find the same after comparing both planes.
  if (graphics && is_tile_block(pack.instruction()) && state_->write_mode == WriteMode::Primary &&
      state_->display_mode != DisplayMode::Color256) {
    last_preset_.valid = false;
    PlaneState& plane = state_->planes[kPrimaryPlane];
    plane.draw_tile_block(pack, state_->pixels[kPrimaryPlane],
                          pack.instruction() == graphics_code::kTileBlockXor);
    const bool drawn = plane.pixels_changed != 0;
    plane.pixels_changed = 0;
    return drawn;
  }
  if (!graphics || pack.instruction() != graphics_code::kMemoryPreset) {
    last_preset_.valid = false;
    return apply_pack(*state_, pack, mode_);
  }
  const std::uint8_t color = pack.data(kPresetColorByte) & kColorIndexMask;
  if (last_preset_.valid && last_preset_.color == color) {
    return last_preset_.changed;
  }
  last_preset_ = LastPreset{true, color, apply_pack(*state_, pack, mode_)};
  return last_preset_.changed;
}

}  // namespace tilegrab
