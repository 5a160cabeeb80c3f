// frame_sink.hpp - what the screen timeline hands the video's frames to: a picture, then frames
// of it at the ticks the timeline chooses
#pragma once

#include <cstdint>

#include "common/result.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

// The timeline decides which frames the video has, when each starts and which are keyframes;
// what lies behind this makes them (the video's encoder). A failure goes back through the
// timeline to its caller.
class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // Makes `screen` the picture that the next frames show.
  virtual void set_picture(const FrameImage& screen) = 0;

  // One frame of the picture at tick `pts` that lasts `duration` ticks; a `keyframe` is a frame
  // a decoder can start from.
  virtual Status encode(std::uint64_t pts, std::uint64_t duration, bool keyframe) = 0;
};

}  // namespace tilegrab
