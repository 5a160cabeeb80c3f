// graphics_instructions.cpp - placeholder until the graphics instruction set lands
#include "decoder/display_state.hpp"

namespace tilegrab {

void PlaneState::apply_instruction(const Pack&, PixelMemory&) {}
void PlaneState::draw_tile_block(const Pack&, PixelMemory&, bool) {}
bool PlaneState::load_palette(const Pack&, std::size_t) { return false; }
bool DisplayState::apply_graphics_pack(const Pack&) { return false; }

}  // namespace tilegrab
