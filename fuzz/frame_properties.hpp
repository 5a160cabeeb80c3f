// frame_properties.hpp - what every rendered frame shows, whatever state it came from
#pragma once

#include "decoder/decode_mode.hpp"
#include "render/frame_image.hpp"

namespace tilegrab::fuzzing {

// Aborts the fuzz run unless the 12-pixel border band has one colour (in every display mode) and,
// in mode cdg, every component is a 4-bit value widened as c * 16 + 8.
void check_frame(const FrameImage& frame, DecodeMode mode);

}  // namespace tilegrab::fuzzing
