// encoded_frames.hpp - the timeline's frames made by the video encoder, its packets handed on
#pragma once

#include <cstdint>
#include <utility>

#include "common/result.hpp"
#include "render/frame_image.hpp"
#include "timeline/frame_sink.hpp"
#include "video/video_encoder.hpp"

namespace tilegrab {

class EncodedFrames final : public FrameSink {
 public:
  // Every packet of `encoder`, which must outlive this, goes to `sink`.
  EncodedFrames(VideoEncoder& encoder, PacketSink sink)
      : encoder_(encoder), sink_(std::move(sink)) {}

  Status set_picture(const FrameImage& screen) override { return encoder_.set_picture(screen); }

  Status encode(std::uint64_t pts, std::uint64_t duration, bool keyframe) override {
    return encoder_.encode(pts, duration, keyframe, sink_);
  }

  // Drains the encoder once the last frame is sent; every packet left goes to the sink.
  Status finish() { return encoder_.finish(sink_); }

 private:
  VideoEncoder& encoder_;
  PacketSink sink_;
};

}  // namespace tilegrab
