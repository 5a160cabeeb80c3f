// renderer_view.hpp - compares two decoder states by what the frame renderer reads of them
#pragma once

#include "decoder/display_state.hpp"

namespace tilegrab::testing {

// True when the renderer reads the same from both states, so both give the same frame: the same
// display mode and, for it, the shown planes' border colours, fine offsets, origins, palettes
// (not in Color256, which reads palette_256_rgb instead) and pixel memories. In decode mode cdg
// the display mode stays PrimaryOnly, which is what that mode's renderer shows too.
bool renderer_view_equal(const DisplayState& a, const DisplayState& b);

// True when every field the renderer reads in any display mode is equal: display_mode,
// palette_256_rgb, and border colour, offsets, origins, palette and pixels of both planes.
bool renderer_fields_equal(const DisplayState& a, const DisplayState& b);

}  // namespace tilegrab::testing
