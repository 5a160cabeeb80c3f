// state_ranges.hpp - checks that every field of a display state is inside its documented range
#pragma once

#include "decoder/decode_mode.hpp"
#include "decoder/display_state.hpp"

namespace tilegrab::fuzzing {

// Aborts the fuzz run when a field has left its range: plane fields, both 256-colour tables, the
// two modes and the pair they may form. In mode cdg it also holds that nothing but plane 0 and its
// pixels ever moved from the initial state.
void check_state_ranges(const DisplayState& state, DecodeMode mode);

// The same for the pixel memories: bits 6 and 7 of every byte stay clear, and in mode cdg the
// secondary memory stays all zero. A whole pass over both memories, so callers use it sparingly.
void check_pixel_ranges(const DisplayState& state, DecodeMode mode);

}  // namespace tilegrab::fuzzing
