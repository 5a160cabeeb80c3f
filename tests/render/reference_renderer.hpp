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

// A state with every rendered field random but inside its range: pixel memory (including the
// unused bits 6 and 7), palettes, borders, offsets, origins and the 256-colour table.
DisplayState random_state(std::mt19937& random, DisplayMode display_mode);

}  // namespace tilegrab::testing
