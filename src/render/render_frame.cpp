// render_frame.cpp - placeholder until the renderer lands
#include "render/render_frame.hpp"

#include <algorithm>

namespace tilegrab {

FrameImage render_plane(const PlaneState&, const PixelMemory&) {
  FrameImage frame;
  std::ranges::fill(frame.bytes(), 8);
  return frame;
}

FrameImage render_extended(const DisplayState& state) {
  return render_plane(state.planes[0], state.pixels[0]);
}

FrameImage render_frame(const DisplayState& state, DecodeMode mode) {
  return mode == DecodeMode::cdg ? render_plane(state.planes[0], state.pixels[0])
                                 : render_extended(state);
}

}  // namespace tilegrab
