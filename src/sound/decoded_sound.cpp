// decoded_sound.cpp - a track's sound decoded frame by frame, its gaps filled with silence
#include "sound/decoded_sound.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <utility>

#include "av/av_failure.hpp"
#include "common/interrupt_signals.hpp"

namespace tilegrab {
namespace {

constexpr StepName kEncodeStep = "encode audio";
// A frame starting later than this after the end of the one before leaves a gap, which is
// filled with silence; less is the rounding of the file's times.
constexpr AVRational kLargestUnfilledGap{1, 1000};
// A jump in the times longer than this is a break in the file's clock, not lost sound, and is
// not filled.
constexpr AVRational kLongestFilledGap{10, 1};

Status check(int result) {
  if (result < 0) {
    return failed(av_failure(kEncodeStep, result));
  }
  return {};
}

Result<FrameHandle> new_frame() {
  FrameHandle frame(av_frame_alloc());
  if (!frame) {
    return failed(Failure::out_of_memory(kEncodeStep));
  }
  return frame;
}

// A frame of `samples` samples of silence in the format, rate and channels of `like`.
Result<FrameHandle> silence_like(const AVFrame& like, std::int64_t samples) {
  FrameHandle silence = TRY(new_frame());
  silence->format = like.format;
  silence->sample_rate = like.sample_rate;
  silence->nb_samples = static_cast<int>(samples);
  TRY(check(av_channel_layout_copy(&silence->ch_layout, &like.ch_layout)));
  TRY(check(av_frame_get_buffer(silence.get(), 0)));
  TRY(check(av_samples_set_silence(silence->extended_data, 0, silence->nb_samples,
                                   like.ch_layout.nb_channels,
                                   static_cast<AVSampleFormat>(like.format))));
  return silence;
}

}  // namespace

Result<std::unique_ptr<DecodedSound>> DecodedSound::open(AudioTrack source) {
  const AVCodecParameters& parameters = source.parameters();
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  if (codec == nullptr) {
    return failed(Failure(kEncodeStep, std::string("FFmpeg has no decoder for ") +
                                           avcodec_get_name(parameters.codec_id) + " sound"));
  }
  CodecContextHandle decoder(avcodec_alloc_context3(codec));
  if (!decoder) {
    return failed(Failure::out_of_memory(kEncodeStep));
  }
  TRY(check(avcodec_parameters_to_context(decoder.get(), &parameters)));
  decoder->pkt_timebase = source.time_base();
  decoder->flags |= AV_CODEC_FLAG_BITEXACT;
  decoder->thread_count = 1;
  TRY(check(avcodec_open2(decoder.get(), codec, nullptr)));
  return std::unique_ptr<DecodedSound>(new DecodedSound(std::move(source), std::move(decoder)));
}

DecodedSound::DecodedSound(AudioTrack source, CodecContextHandle decoder)
    : source_(std::move(source)), decoder_(std::move(decoder)), time_base_(source_.time_base()) {}

Result<std::optional<FrameHandle>> DecodedSound::next() {
  if (after_gap_) {
    return std::optional<FrameHandle>(std::move(after_gap_));
  }
  while (true) {
    std::optional<FrameHandle> frame = TRY(receive_frame());
    if (frame) {
      return std::optional<FrameHandle>(TRY(fill_gap_before(std::move(*frame))));
    }
    if (!TRY(send_packet())) {
      // The end was sent before: the decoder has given its last frame.
      return std::optional<FrameHandle>();
    }
  }
}

Result<bool> DecodedSound::send_packet() {
  if (sent_end_) {
    return false;
  }
  TRY(check_interrupted());
  AVPacket* const packet = TRY(source_.next_packet());
  const int sent = avcodec_send_packet(decoder_.get(), packet);
  if (packet == nullptr) {
    sent_end_ = true;
  } else {
    source_.take_packet();
  }
  // A damaged packet is passed over; the next one's time makes up the gap.
  if (sent < 0 && sent != AVERROR_INVALIDDATA) {
    TRY(check(sent));
  }
  return true;
}

Result<std::optional<FrameHandle>> DecodedSound::receive_frame() {
  FrameHandle frame = TRY(new_frame());
  while (true) {
    const int received = avcodec_receive_frame(decoder_.get(), frame.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
      return std::optional<FrameHandle>();
    }
    if (received != AVERROR_INVALIDDATA) {
      TRY(check(received));
      return std::optional<FrameHandle>(std::move(frame));
    }
  }
}

Result<FrameHandle> DecodedSound::fill_gap_before(FrameHandle frame) {
  const std::int64_t start =
      frame->best_effort_timestamp == AV_NOPTS_VALUE ? next_time_ : frame->best_effort_timestamp;
  if (!start_) {
    start_ = start;
    next_time_ = start;
  }
  const std::int64_t gap = start - next_time_;
  next_time_ = std::max(next_time_, start) +
               av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, time_base_);
  if (gap > av_rescale_q(1, kLargestUnfilledGap, time_base_) &&
      gap <= av_rescale_q(1, kLongestFilledGap, time_base_)) {
    FrameHandle silence =
        TRY(silence_like(*frame, av_rescale_q(gap, time_base_, AVRational{1, frame->sample_rate})));
    after_gap_ = std::move(frame);
    return silence;
  }
  return frame;
}

}  // namespace tilegrab
