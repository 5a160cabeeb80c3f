// audio_encoder.cpp - sound that the container cannot hold, decoded and encoded again as AAC
#include "video/audio_encoder.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "common/interrupt_signals.hpp"
#include "video/av_failure.hpp"

namespace tilegrab {
namespace {

constexpr StepName kEncodeStep = "encode audio";
// FFmpeg's native encoder, by name: a build may register another AAC encoder first.
constexpr const char* kAacEncoderName = "aac";
constexpr AVSampleFormat kAacSampleFormat = AV_SAMPLE_FMT_FLTP;
// The rate of a sound whose own rate AAC does not have.
constexpr int kFallbackSampleRate = 48000;
// A packet starting later than this after the end of the one before leaves a gap, which is
// filled with silence; less is the rounding of the file's times.
constexpr AVRational kLargestUnfilledGap{1, 1000};
// A jump in the times longer than this is a break in the file's clock, not lost sound, and is
// not filled.
constexpr AVRational kLongestFilledGap{10, 1};

struct FreeResampler {
  void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
using ResamplerHandle = std::unique_ptr<SwrContext, FreeResampler>;

Status check(int result) {
  if (result < 0) {
    return failed(av_failure(kEncodeStep, result));
  }
  return {};
}

Result<CodecContextHandle> open_decoder(const AudioTrack& source) {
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
  return decoder;
}

int aac_sample_rate(const AVCodec& encoder, int source_rate) {
  for (const int* rate = encoder.supported_samplerates; rate != nullptr && *rate != 0; ++rate) {
    if (*rate == source_rate) {
      return source_rate;
    }
  }
  return kFallbackSampleRate;
}

Result<CodecContextHandle> open_encoder(int source_rate, bool global_header) {
  const AVCodec* codec = avcodec_find_encoder_by_name(kAacEncoderName);
  if (codec == nullptr) {
    return failed(Failure(kEncodeStep, "FFmpeg has no aac encoder (Debian's libavcodec has it)"));
  }
  CodecContextHandle encoder(avcodec_alloc_context3(codec));
  if (!encoder) {
    return failed(Failure::out_of_memory(kEncodeStep));
  }
  const int rate = aac_sample_rate(*codec, source_rate);
  encoder->sample_fmt = kAacSampleFormat;
  encoder->sample_rate = rate;
  av_channel_layout_default(&encoder->ch_layout, kAacChannels);
  encoder->bit_rate = kAacBitRate;
  encoder->time_base = AVRational{1, rate};
  encoder->flags |= AV_CODEC_FLAG_BITEXACT;
  if (global_header) {
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  TRY(check(avcodec_open2(encoder.get(), codec, nullptr)));
  return encoder;
}

// The decoded sound on its way to the encoder: resampled into planes of two channels, cut into
// the encoder's frames, each stamped with the time of its first sample.
class AacConversion {
 public:
  AacConversion(const AudioTrack& source, CodecContextHandle decoder, CodecContextHandle encoder)
      : source_base_(source.time_base()),
        decoder_(std::move(decoder)),
        encoder_(std::move(encoder)),
        decoded_(av_frame_alloc()),
        to_encode_(av_frame_alloc()) {}
  AacConversion(const AacConversion&) = delete;
  AacConversion& operator=(const AacConversion&) = delete;
  ~AacConversion() { av_channel_layout_uninit(&input_layout_); }

  Status prepare() {
    if (!decoded_ || !to_encode_) {
      return failed(Failure::out_of_memory(kEncodeStep));
    }
    to_encode_->format = encoder_->sample_fmt;
    to_encode_->sample_rate = encoder_->sample_rate;
    TRY(check(av_channel_layout_copy(&to_encode_->ch_layout, &encoder_->ch_layout)));
    to_encode_->nb_samples = encoder_->frame_size;
    return check(av_frame_get_buffer(to_encode_.get(), 0));
  }

  // Decodes `packet` (none at the end) and encodes every whole frame that makes.
  Status decode(const AVPacket* packet) {
    const int sent = avcodec_send_packet(decoder_.get(), packet);
    // A damaged packet is passed over; the next one's time makes up the gap.
    if (sent < 0 && sent != AVERROR_INVALIDDATA) {
      return check(sent);
    }
    while (true) {
      const int received = avcodec_receive_frame(decoder_.get(), decoded_.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
        return {};
      }
      if (received == AVERROR_INVALIDDATA) {
        continue;
      }
      TRY(check(received));
      Status converted = convert(*decoded_);
      av_frame_unref(decoded_.get());
      TRY(std::move(converted));
    }
  }

  // Takes what the resampler still holds and encodes the rest, the last frame short.
  Status finish() {
    if (resampler_) {
      TRY(resample(nullptr, 0));
    }
    TRY(encode_whole_frames(true));
    TRY(check(avcodec_send_frame(encoder_.get(), nullptr)));
    return receive_packets();
  }

  // The oldest packet the encoder has made and not yet handed on, moved into `packet`; false
  // when there is none.
  bool take_packet(AVPacket& packet) {
    if (packets_.empty()) {
      return false;
    }
    av_packet_move_ref(&packet, packets_.front().get());
    packets_.pop_front();
    return true;
  }
  const AVCodecContext& encoder() const { return *encoder_; }

 private:
  Status convert(const AVFrame& frame) {
    const std::int64_t start = frame.best_effort_timestamp == AV_NOPTS_VALUE
                                   ? next_source_time_
                                   : frame.best_effort_timestamp;
    if (!resampler_) {
      first_output_sample_ =
          av_rescale_q(start, source_base_, AVRational{1, encoder_->sample_rate});
      next_source_time_ = start;
    }
    if (!resampler_ || !same_input(frame)) {
      TRY(configure_resampler(frame));
    }
    if (const std::int64_t gap = start - next_source_time_;
        gap > av_rescale_q(1, kLargestUnfilledGap, source_base_) &&
        gap <= av_rescale_q(1, kLongestFilledGap, source_base_)) {
      const std::int64_t silence =
          av_rescale_q(gap, source_base_, AVRational{1, frame.sample_rate});
      TRY(check(swr_inject_silence(resampler_.get(), static_cast<int>(silence))));
    }
    next_source_time_ =
        std::max(next_source_time_, start) +
        av_rescale_q(frame.nb_samples, AVRational{1, frame.sample_rate}, source_base_);
    TRY(resample(const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples));
    return encode_whole_frames(false);
  }

  bool same_input(const AVFrame& frame) const {
    return frame.format == input_format_ && frame.sample_rate == input_rate_ &&
           av_channel_layout_compare(&frame.ch_layout, &input_layout_) == 0;
  }

  // A resampler from the frame's format to the encoder's; what an earlier one still held is
  // taken first, so that a sound whose format changes midway loses nothing.
  Status configure_resampler(const AVFrame& frame) {
    if (resampler_) {
      TRY(resample(nullptr, 0));
    }
    av_channel_layout_uninit(&input_layout_);
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&input_layout_, frame.ch_layout.nb_channels);
    } else {
      TRY(check(av_channel_layout_copy(&input_layout_, &frame.ch_layout)));
    }
    input_format_ = frame.format;
    input_rate_ = frame.sample_rate;
    SwrContext* made = nullptr;
    TRY(check(swr_alloc_set_opts2(
        &made, &encoder_->ch_layout, kAacSampleFormat, encoder_->sample_rate, &input_layout_,
        static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr)));
    resampler_.reset(made);
    return check(swr_init(resampler_.get()));
  }

  // Appends what the resampler makes of `count` samples at `input` (none: what it holds) to
  // the planes waiting for the encoder.
  Status resample(const std::uint8_t** input, int count) {
    const int room = swr_get_out_samples(resampler_.get(), count);
    TRY(check(room));
    std::array<std::uint8_t*, kAacChannels> ends{};
    const std::size_t held = pending_[0].size();
    for (std::size_t channel = 0; channel < pending_.size(); ++channel) {
      pending_[channel].resize(held + static_cast<std::size_t>(room));
      ends[channel] = reinterpret_cast<std::uint8_t*>(pending_[channel].data() + held);
    }
    const int made = swr_convert(resampler_.get(), ends.data(), room, input, count);
    TRY(check(made));
    for (auto& plane : pending_) {
      plane.resize(held + static_cast<std::size_t>(made));
    }
    return {};
  }

  // Encodes the waiting samples a frame at a time; with `last`, the short rest too.
  Status encode_whole_frames(bool last) {
    const auto frame_size = static_cast<std::size_t>(encoder_->frame_size);
    while (pending_[0].size() >= frame_size || (last && !pending_[0].empty())) {
      const std::size_t count = std::min(frame_size, pending_[0].size());
      TRY(check(av_frame_make_writable(to_encode_.get())));
      for (std::size_t channel = 0; channel < pending_.size(); ++channel) {
        std::vector<float>& plane = pending_[channel];
        std::copy_n(plane.begin(), count, reinterpret_cast<float*>(to_encode_->data[channel]));
        plane.erase(plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(count));
      }
      to_encode_->nb_samples = static_cast<int>(count);
      to_encode_->pts = first_output_sample_ + samples_encoded_;
      samples_encoded_ += static_cast<std::int64_t>(count);
      TRY(check(avcodec_send_frame(encoder_.get(), to_encode_.get())));
      TRY(receive_packets());
    }
    return {};
  }

  Status receive_packets() {
    while (true) {
      PacketHandle packet(av_packet_alloc());
      if (!packet) {
        return failed(Failure::out_of_memory(kEncodeStep));
      }
      const int received = avcodec_receive_packet(encoder_.get(), packet.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
        return {};
      }
      TRY(check(received));
      packet->stream_index = 0;
      packets_.push_back(std::move(packet));
    }
  }

  AVRational source_base_;
  CodecContextHandle decoder_;
  CodecContextHandle encoder_;
  FrameHandle decoded_;
  FrameHandle to_encode_;
  ResamplerHandle resampler_;
  AVChannelLayout input_layout_{};
  int input_format_ = -1;
  int input_rate_ = 0;
  std::array<std::vector<float>, kAacChannels> pending_;
  std::int64_t next_source_time_ = 0;  // where the decoded sound has come to, in source time
  std::int64_t first_output_sample_ = 0;
  std::int64_t samples_encoded_ = 0;
  std::deque<PacketHandle> packets_;  // made by the encoder, not yet handed on
};

// The AAC packets of the source's sound, made as they are asked for: the source is read and
// encoded only as far as the video has come, so that no more than a few packets wait.
class AacStream : public PacketStream {
 public:
  AacStream(AudioTrack source, std::unique_ptr<AacConversion> conversion)
      : source_(std::move(source)), conversion_(std::move(conversion)) {}

  Result<bool> read(AVPacket& packet) override {
    while (!conversion_->take_packet(packet)) {
      if (finished_) {
        return false;
      }
      TRY(check_interrupted());
      AVPacket* const next = TRY(source_.next_packet());
      if (next == nullptr) {
        TRY(conversion_->decode(nullptr));
        TRY(conversion_->finish());
        finished_ = true;
        continue;
      }
      Status decoded = conversion_->decode(next);
      source_.take_packet();
      TRY(std::move(decoded));
    }
    return true;
  }

 private:
  AudioTrack source_;
  std::unique_ptr<AacConversion> conversion_;
  bool finished_ = false;
};

Result<CodecParametersHandle> parameters_of(const AVCodecContext& encoder) {
  CodecParametersHandle parameters(avcodec_parameters_alloc());
  if (!parameters) {
    return failed(Failure::out_of_memory(kEncodeStep));
  }
  TRY(check(avcodec_parameters_from_context(parameters.get(), &encoder)));
  return parameters;
}

}  // namespace

Result<AudioTrack> encode_as_aac(AudioTrack& source, bool global_header) {
  CodecContextHandle decoder = TRY(open_decoder(source));
  const int source_rate = decoder->sample_rate;
  auto conversion = std::make_unique<AacConversion>(source, std::move(decoder),
                                                    TRY(open_encoder(source_rate, global_header)));
  TRY(conversion->prepare());
  CodecParametersHandle parameters = TRY(parameters_of(conversion->encoder()));
  const AVRational time_base = conversion->encoder().time_base;
  const FileIdentity identity = source.identity();
  SongTags tags = source.tags();
  const std::uint64_t end_pack = source.end_pack();
  return AudioTrack::of_stream(
      std::move(parameters), time_base, identity, std::move(tags),
      std::make_unique<AacStream>(std::move(source), std::move(conversion)), end_pack);
}

}  // namespace tilegrab
