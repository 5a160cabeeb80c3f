// video_encoder.cpp - screens to H.264 packets through libavcodec, each frame at a given time
#include "video/video_encoder.hpp"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstring>

#include "av/av_failure.hpp"
#include "common/interrupt_signals.hpp"
#include "timeline/seek_points.hpp"

namespace tilegrab {
namespace {

constexpr StepName kOpenStep = "open video encoder";
constexpr StepName kEncodeStep = "encode video";

// The encoder's thread count is fixed, not taken from the machine: libx264's output depends on
// it, and the same song must give the same bytes everywhere.
constexpr int kEncoderThreads = 8;

// Settings of libx264. B-frames would reorder frames, and an MP4 of them ends its video track
// early, so there are none. CRF 18 is a quality where differences are hard to see (a few pixels
// of a few one-pack screens); the lossless mode uses QP 0, which is exact.
constexpr const char* kPreset = "veryfast";
constexpr const char* kCompactCrf = "18";
constexpr const char* kLosslessQp = "0";

// libx264 takes the stream's level from the frame rate it is told, 1 / time base unless the
// rate is set: 300 without a constant rate, level 4.2 at 624 x 432, above the 4.0 or 4.1 that
// many television sets and cast devices take. Told 30, it gives level 3.0 at 624 x 432, 3.1 at
// 1280 x 720 and 4.0 at 1920 x 1080. The stream's own timing (its VUI) stays the time base's, a
// tick of 1/600 s and no fixed rate, and the container keeps every frame's time in packs; only the
// level follows this. Bursts of one-pack screens, 300 frames a second while they last, go beyond
// the level's macroblock rate.
constexpr AVRational kNominalRate{30, 1};

// libx264's own keyframe interval counts frames: more than a keyframe interval can hold even
// at a frame a pack, so that only the timeline's keyframes come.
constexpr int kNoCountedKeyframe = static_cast<int>(2 * kKeyframePacks);

struct EncoderChoice {
  const char* codec_name;
  const char* rate_option;
  const char* rate_value;
};

EncoderChoice choice_for(VideoQuality quality) {
  if (quality == VideoQuality::Lossless) {
    return {"libx264rgb", "qp", kLosslessQp};
  }
  return {"libx264", "crf", kCompactCrf};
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
Result<CodecContextHandle> configured_context(const AVCodec& codec, const EncoderChoice& choice,
                                              const FrameClock& clock, const ScreenPicture& painter,
                                              bool global_header) {
  CodecContextHandle context(avcodec_alloc_context3(&codec));
  if (!context) {
    return failed(Failure::out_of_memory(kOpenStep));
  }
  const FrameRate ticks = clock.ticks_per_second();
  context->width = painter.layout().width;
  context->height = painter.layout().height;
  context->pix_fmt = painter.pixel_format();
  context->time_base = AVRational{static_cast<int>(ticks.seconds), static_cast<int>(ticks.frames)};
  if (clock.constant_rate()) {
    context->framerate =
        AVRational{static_cast<int>(ticks.frames), static_cast<int>(ticks.seconds)};
  } else {
    context->framerate = kNominalRate;
  }
  // Never reached: the timeline forces keyframes by time.
  context->gop_size = kNoCountedKeyframe;
  context->max_b_frames = 0;
  context->thread_count = kEncoderThreads;
  // The stream says how its samples were made (libx264 writes it into every stream's VUI, and
  // the muxers into the container where it has a place for it).
  const PictureColors& colors = painter.colors();
  context->colorspace = colors.matrix;
  context->color_range = colors.range;
  context->color_primaries = colors.primaries;
  context->color_trc = colors.transfer;
  if (global_header) {
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  (void)av_opt_set(context->priv_data, "preset", kPreset, 0);
  (void)av_opt_set(context->priv_data, choice.rate_option, choice.rate_value, 0);
  // A forced keyframe is an IDR picture, which every decoder can start from.
  (void)av_opt_set(context->priv_data, "forced-idr", "1", 0);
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

}  // namespace

Result<std::unique_ptr<VideoEncoder>> VideoEncoder::open(VideoQuality quality,
                                                         const FrameClock& clock,
                                                         const ScreenPicture& painter,
                                                         bool global_header) {
  const EncoderChoice choice = choice_for(quality);
  const AVCodec* codec = TRY(find_encoder(choice));
  CodecContextHandle context =
      TRY(configured_context(*codec, choice, clock, painter, global_header));
  TRY(open_encoder(*context, *codec));
  auto encoder = std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(context)));
  if (!encoder->packet_) {
    return failed(Failure::out_of_memory(kOpenStep));
  }
  return encoder;
}

Status VideoEncoder::encode(AVFrame& picture, std::uint64_t pts, std::uint64_t duration,
                            bool keyframe, const PacketSink& sink) {
  picture.pts = static_cast<std::int64_t>(pts);
  picture.pict_type = keyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  in_flight_.push_back(
      FrameTime{static_cast<std::int64_t>(pts), static_cast<std::int64_t>(duration)});
  if (const int sent = avcodec_send_frame(context_.get(), &picture); sent < 0) {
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
