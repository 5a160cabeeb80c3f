// video_encoder.hpp - screens to H.264 packets through libavcodec, each frame at a given time
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "av/av_handles.hpp"
#include "common/result.hpp"
#include "timeline/frame_clock.hpp"
#include "video/screen_picture.hpp"
#include "video/video_settings.hpp"

namespace tilegrab {

// Takes every packet the encoder gives, in order, with its time stamps and duration in the
// encoder's time base (ticks of the clock).
using PacketSink = std::function<Status(AVPacket& packet)>;

class VideoEncoder {
 public:
  // Opens the encoder for `quality` in the time base of `clock`, its pictures those of
  // `painter`. `global_header` is set for containers that keep the stream's parameters in their
  // header (MP4, Matroska).
  static Result<std::unique_ptr<VideoEncoder>> open(VideoQuality quality, const FrameClock& clock,
                                                    const ScreenPicture& painter,
                                                    bool global_header);

  const AVCodecContext& context() const { return *context_; }

  // Sends `picture`, of the painter's, as one frame at tick `pts` that lasts `duration` ticks; a
  // `keyframe` is a frame a decoder can start from (an IDR picture). Hands every packet ready by
  // then to `sink`.
  Status encode(AVFrame& picture, std::uint64_t pts, std::uint64_t duration, bool keyframe,
                const PacketSink& sink);

  // Drains the encoder; every packet left goes to `sink`.
  Status finish(const PacketSink& sink);

 private:
  explicit VideoEncoder(CodecContextHandle context) : context_(std::move(context)) {}

  Status receive_packets(const PacketSink& sink);

  struct FrameTime {
    std::int64_t pts;
    std::int64_t duration;
  };

  CodecContextHandle context_;
  PacketHandle packet_{av_packet_alloc()};
  // The frames sent but not yet back as packets. Without B-frames packets come back in the order
  // the frames went in, so each packet takes the duration of the oldest frame here.
  std::deque<FrameTime> in_flight_;
};

}  // namespace tilegrab
