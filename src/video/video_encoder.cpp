// video_encoder.cpp - screens to H.264 packets through libavcodec, each frame at a given time
#include "video/video_encoder.hpp"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstring>

#include "common/interrupt_signals.hpp"
#include "video/av_failure.hpp"

namespace tilegrab {
namespace {

constexpr StepName kOpenStep = "open video encoder";
constexpr StepName kEncodeStep = "encode video";

// Each screen pixel becomes 2 x 2 video pixels, so every 2 x 2 block that 4:2:0 gives one
// colour is one screen pixel, and no colour bleeds between neighbours.
constexpr int kCompactScale = 2;
// Nearest neighbour, and the same rounding whichever vector code this processor runs, so the
// same screen always gives the same picture.
constexpr int kScalerFlags = SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND;

// The encoder's thread count is fixed, not taken from the machine: libx264's output depends on
// it, and the same song must give the same bytes everywhere.
constexpr int kEncoderThreads = 8;

// Settings of libx264. B-frames would reorder frames, and an MP4 of them ends its video track
// early, so there are none. CRF 18 is a quality where differences are hard to see (a few pixels
// of a few one-pack screens); the lossless mode uses QP 0, which is exact.
constexpr const char* kPreset = "veryfast";
constexpr const char* kCompactCrf = "18";
constexpr const char* kLosslessQp = "0";

struct EncoderChoice {
  const char* codec_name;
  AVPixelFormat pixel_format;
  int scale;
  const char* rate_option;
  const char* rate_value;
};

EncoderChoice choice_for(VideoQuality quality) {
  if (quality == VideoQuality::Lossless) {
    return {"libx264rgb", AV_PIX_FMT_RGB24, 1, "qp", kLosslessQp};
  }
  return {"libx264", AV_PIX_FMT_YUV420P, kCompactScale, "crf", kCompactCrf};
}

// The encoder of `choice`, which FFmpeg builds may lack.
Result<const AVCodec*> find_encoder(const EncoderChoice& choice) {
  const AVCodec* codec = avcodec_find_encoder_by_name(choice.codec_name);
  if (codec == nullptr) {
    return failed(Failure(kOpenStep, std::string("FFmpeg has no ") + choice.codec_name +
                                         " encoder (Debian's libavcodec has it)"));
  }
  return codec;
}

// The encoder's settings: the picture's size and format, one tick of the clock as its time base,
// and libx264's options.
Result<CodecContextHandle> configured_context(const AVCodec& codec, VideoQuality quality,
                                              const EncoderChoice& choice, const FrameClock& clock,
                                              bool global_header) {
  CodecContextHandle context(avcodec_alloc_context3(&codec));
  if (!context) {
    return failed(Failure::out_of_memory(kOpenStep));
  }
  const int rate = static_cast<int>(clock.rate());
  context->width = static_cast<int>(kFrameWidth) * choice.scale;
  context->height = static_cast<int>(kFrameHeight) * choice.scale;
  context->pix_fmt = choice.pixel_format;
  context->time_base = AVRational{1, rate};
  if (clock.constant_rate()) {
    context->framerate = AVRational{rate, 1};
  }
  context->max_b_frames = 0;
  context->thread_count = kEncoderThreads;
  if (quality == VideoQuality::Compact) {
    // What libswscale's conversion below produces.
    context->color_range = AVCOL_RANGE_MPEG;
    context->colorspace = AVCOL_SPC_SMPTE170M;
  }
  if (global_header) {
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  (void)av_opt_set(context->priv_data, "preset", kPreset, 0);
  (void)av_opt_set(context->priv_data, choice.rate_option, choice.rate_value, 0);
  return context;
}

// Opens the encoder. libx264 starts its threads here; they start with the signals that
// interrupt a run blocked, so that those land on the run's own thread.
Status open_encoder(AVCodecContext& context, const AVCodec& codec) {
  int opened = 0;
  {
    const InterruptSignalsBlocked blocked;
    opened = avcodec_open2(&context, &codec, nullptr);
  }
  if (opened < 0) {
    return failed(av_failure(kOpenStep, opened));
  }
  return {};
}

// A frame of `format` and `width` x `height` pixels with buffers of its own.
Result<FrameHandle> frame_with_buffers(AVPixelFormat format, int width, int height) {
  FrameHandle frame(av_frame_alloc());
  if (!frame) {
    return failed(Failure::out_of_memory(kOpenStep));
  }
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (const int made = av_frame_get_buffer(frame.get(), 0); made < 0) {
    return failed(av_failure(kOpenStep, made));
  }
  return frame;
}

// The frames between a screen and the encoder: the picture it takes, and in the compact mode
// the screen's RGB frame and the scaler from that to the picture.
struct Conversion {
  FrameHandle screen;
  FrameHandle picture;
  ScalerHandle scaler;
};

Result<Conversion> conversion_for(const AVCodecContext& context, const EncoderChoice& choice) {
  Conversion conversion;
  conversion.picture = TRY(frame_with_buffers(context.pix_fmt, context.width, context.height));
  if (choice.scale == 1) {
    return conversion;
  }
  const int width = static_cast<int>(kFrameWidth);
  const int height = static_cast<int>(kFrameHeight);
  conversion.screen = TRY(frame_with_buffers(AV_PIX_FMT_RGB24, width, height));
  conversion.scaler.reset(sws_getContext(width, height, AV_PIX_FMT_RGB24, context.width,
                                         context.height, context.pix_fmt, kScalerFlags, nullptr,
                                         nullptr, nullptr));
  if (!conversion.scaler) {
    return failed(Failure(kOpenStep, "libswscale cannot convert RGB to YUV 4:2:0"));
  }
  return conversion;
}

}  // namespace

Result<std::unique_ptr<VideoEncoder>> VideoEncoder::open(VideoQuality quality,
                                                         const FrameClock& clock,
                                                         bool global_header) {
  const EncoderChoice choice = choice_for(quality);
  const AVCodec* codec = TRY(find_encoder(choice));
  CodecContextHandle context =
      TRY(configured_context(*codec, quality, choice, clock, global_header));
  TRY(open_encoder(*context, *codec));
  Conversion conversion = TRY(conversion_for(*context, choice));
  auto encoder = std::unique_ptr<VideoEncoder>(new VideoEncoder(
      std::move(context), std::move(conversion.screen), std::move(conversion.picture),
      std::move(conversion.scaler), clock.constant_rate()));
  if (!encoder->packet_) {
    return failed(Failure::out_of_memory(kOpenStep));
  }
  return encoder;
}

Status VideoEncoder::set_picture(const FrameImage& screen) {
  // The encoder may still hold the last picture; then this gives the frame buffers of its own.
  if (const int writable = av_frame_make_writable(picture_.get()); writable < 0) {
    return failed(av_failure(kEncodeStep, writable));
  }
  AVFrame& rows = scaler_ ? *screen_ : *picture_;
  const std::uint8_t* source = screen.bytes().data();
  for (std::size_t row = 0; row < kFrameHeight; ++row) {
    std::memcpy(rows.data[0] + row * static_cast<std::size_t>(rows.linesize[0]),
                source + row * kFrameRowBytes, kFrameRowBytes);
  }
  if (scaler_) {
    sws_scale(scaler_.get(), screen_->data, screen_->linesize, 0, static_cast<int>(kFrameHeight),
              picture_->data, picture_->linesize);
  }
  return {};
}

Status VideoEncoder::encode(std::uint64_t first, std::uint64_t count, const PacketSink& sink) {
  if (!constant_rate_) {
    return send(first, count, sink);
  }
  for (std::uint64_t frame = first; frame < first + count; ++frame) {
    TRY(send(frame, 1, sink));
  }
  return {};
}

Status VideoEncoder::send(std::uint64_t pts, std::uint64_t duration, const PacketSink& sink) {
  picture_->pts = static_cast<std::int64_t>(pts);
  in_flight_.push_back(
      FrameTime{static_cast<std::int64_t>(pts), static_cast<std::int64_t>(duration)});
  if (const int sent = avcodec_send_frame(context_.get(), picture_.get()); sent < 0) {
    return failed(av_failure(kEncodeStep, sent));
  }
  return receive_packets(sink);
}

Status VideoEncoder::finish(const PacketSink& sink) {
  if (const int sent = avcodec_send_frame(context_.get(), nullptr); sent < 0) {
    return failed(av_failure(kEncodeStep, sent));
  }
  return receive_packets(sink);
}

Status VideoEncoder::receive_packets(const PacketSink& sink) {
  while (true) {
    const int received = avcodec_receive_packet(context_.get(), packet_.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
      return {};
    }
    if (received < 0) {
      return failed(av_failure(kEncodeStep, received));
    }
    if (in_flight_.empty() || in_flight_.front().pts != packet_->pts) {
      av_packet_unref(packet_.get());
      return failed(Failure(kEncodeStep, "the encoder gave a frame out of order"));
    }
    packet_->duration = in_flight_.front().duration;
    in_flight_.pop_front();
    Status taken = sink(*packet_);
    av_packet_unref(packet_.get());
    if (!taken) {
      return taken;
    }
  }
}

}  // namespace tilegrab
