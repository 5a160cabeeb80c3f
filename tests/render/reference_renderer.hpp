// reference_renderer.hpp - a plain per-pixel renderer that tests compare the real one against
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "decoder/decode_mode.hpp"
#include "decoder/display_state.hpp"

namespace tilegrab::testing {

// The frame for `state`, computed pixel by pixel from the placement formulas and color_index,
// with none of the renderer's tables, scans or word stores.
std::vector<std::uint8_t> reference_render(const DisplayState& state, DecodeMode mode);

// Sets one pixel of a memory tile to `index` (0-15), bit-plane by bit-plane.
void set_color_index(PixelMemory& pixels, std::size_t tile_row, std::size_t tile_column,
                     std::size_t pixel_row, std::size_t pixel_column, std::uint8_t index);

// A state with every rendered field random but inside its range: pixel memory (including the
// unused bits 6 and 7), palettes, borders, offsets, origins and the 256-colour table.
DisplayState random_state(std::mt19937& random, DisplayMode display_mode);

}  // namespace tilegrab::testing
