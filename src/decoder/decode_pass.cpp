// decode_pass.cpp - one display state taken through a file's packs in order, with repeated
// memory presets answered without refilling the memory
#include "decoder/decode_pass.hpp"

#include "decoder/instruction_codes.hpp"
#include "decoder/operand_fields.hpp"

namespace tilegrab {

DecodePass::DecodePass(DecodeMode mode) : state_(std::make_unique<DisplayState>()), mode_(mode) {}

bool DecodePass::apply_to_handler(const Pack& pack, PackHandler handler) {
  if (handler != PackHandler::Graphics || pack.instruction() != graphics_code::kMemoryPreset) {
    last_preset_.valid = false;
    return apply_pack_to(*state_, pack, handler);
  }
  const std::uint8_t color = pack.data(kPresetColorByte) & kColorIndexMask;
  if (last_preset_.valid && last_preset_.color == color) {
    return last_preset_.changed;
  }
  last_preset_ = LastPreset{true, color, apply_pack_to(*state_, pack, handler)};
  return last_preset_.changed;
}

}  // namespace tilegrab
