// bench_frames.hpp - the states and frames the render and PNG benchmarks share
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "decoder/display_state.hpp"
#include "render/frame_image.hpp"

namespace tilegrab::bench {

// A state with random pixel memory, palettes and scroll positions in `display_mode`.
std::unique_ptr<DisplayState> random_state(DisplayMode display_mode);

// A typical karaoke frame: a line of lyrics on a flat background, from a real file when the
// corpus is there (nullptr otherwise).
std::unique_ptr<FrameImage> typical_frame();

// The worst case for the encoder: every byte random.
std::unique_ptr<FrameImage> random_frame();

}  // namespace tilegrab::bench
