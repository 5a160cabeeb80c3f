// extended_instructions.cpp - placeholder until the extended instruction set lands
#include "decoder/display_state.hpp"

namespace tilegrab {

bool DisplayState::apply_extended_pack(const Pack&) { return false; }
bool DisplayState::load_palette_block(const Pack&, std::size_t) { return false; }

}  // namespace tilegrab
