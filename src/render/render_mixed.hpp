// render_mixed.hpp - the two-plane mixed composition with its row writer chosen by the caller
#pragma once

#include "decoder/display_state.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

// How rows of mixed colours are written: one table lookup per pixel, or sixteen pixels per
// component at once where the processor has the instructions (see mixed_row_vector_supported).
enum class MixedRowPath { portable, vector };

// The planes composed as in display mode Mixed, whatever `state.display_mode` says, through
// `path`. render_extended takes the vector path wherever it runs.
FrameImage render_mixed(const DisplayState& state, MixedRowPath path);

}  // namespace tilegrab
