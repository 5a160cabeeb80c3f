// video_encoder.hpp - screens to H.264 packets through libavcodec, each frame at a given time
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "common/result.hpp"
#include "render/frame_image.hpp"
#include "video/av_handles.hpp"
#include "video/frame_clock.hpp"
#include "video/video_settings.hpp"

namespace tilegrab {

// Takes every packet the encoder gives, in order, with its time stamps and duration in the
// encoder's time base (one frame index).
using PacketSink = std::function<Status(AVPacket& packet)>;

class VideoEncoder {
 public:
  // Opens the encoder for `quality` in the time base of `clock`. `global_header` is set for
  // containers that keep the stream's parameters in their header (MP4, Matroska).
  static Result<std::unique_ptr<VideoEncoder>> open(VideoQuality quality, const FrameClock& clock,
                                                    bool global_header);

  const AVCodecContext& context() const { return *context_; }

  // Makes `screen` the picture that the next encode() sends.
  Status set_picture(const FrameImage& screen);

  // Sends the picture for frames first .. first + count - 1: at a constant rate, count frames of
  // one frame index each; otherwise one frame that lasts count frame indexes. Hands every packet
  // ready by then to `sink`.
  Status encode(std::uint64_t first, std::uint64_t count, const PacketSink& sink);

  // Drains the encoder; every packet left goes to `sink`.
  Status finish(const PacketSink& sink);

 private:
  VideoEncoder(CodecContextHandle context, FrameHandle screen, FrameHandle picture,
               ScalerHandle scaler, bool constant)
      : context_(std::move(context)),
        screen_(std::move(screen)),
        picture_(std::move(picture)),
        scaler_(std::move(scaler)),
        constant_rate_(constant) {}

  Status send(std::uint64_t pts, std::uint64_t duration, const PacketSink& sink);
  Status receive_packets(const PacketSink& sink);

  struct FrameTime {
    std::int64_t pts;
    std::int64_t duration;
  };

  CodecContextHandle context_;
  // The screen's RGB rows in a frame of FFmpeg's own, whose rows and end are padded: libswscale's
  // vector code reads a few bytes past the last pixel it converts. None in the lossless mode,
  // whose picture is the screen's RGB itself.
  FrameHandle screen_;
  FrameHandle picture_;  // what the encoder takes
  ScalerHandle scaler_;  // none in the lossless mode
  PacketHandle packet_{av_packet_alloc()};
  bool constant_rate_;
  // The frames sent but not yet back as packets. Without B-frames packets come back in the order
  // the frames went in, so each packet takes the duration of the oldest frame here.
  std::deque<FrameTime> in_flight_;
};

}  // namespace tilegrab
