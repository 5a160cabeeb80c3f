// render_frame.hpp - turns a display state into the picture the player shows
#pragma once

#include "decoder/decode_mode.hpp"
#include "decoder/display_state.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

// Mode cdg renders plane 0 alone; mode cdeg composes the planes by the state's display mode.
FrameImage render_frame(const DisplayState& state, DecodeMode mode);

// The same into an existing frame, whose every byte is written: a run that renders many frames
// reuses their memory.
void render_frame_into(const DisplayState& state, DecodeMode mode, FrameImage& frame);

// One plane with its own palette and border colour.
FrameImage render_plane(const PlaneState& plane, const PixelMemory& pixels);

// The planes composed according to `state.display_mode`.
FrameImage render_extended(const DisplayState& state);

// Copies into `copy` all that render_frame reads of `state` in `mode`, and nothing else: the
// planes and tables the display mode shows. render_frame(copy, mode) then equals
// render_frame(state, mode), for a fraction of a whole copy.
void copy_rendered_fields(const DisplayState& state, DecodeMode mode, DisplayState& copy);

}  // namespace tilegrab
