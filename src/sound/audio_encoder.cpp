// audio_encoder.cpp - the sound decoded and encoded again: where the container cannot hold it as
// it is, or where its key, tempo or channel changes
#include "sound/audio_encoder.hpp"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "av/av_failure.hpp"
#include "common/interrupt_signals.hpp"
#include "pipeline/read_ahead.hpp"
#include "sound/changed_sound.hpp"
#include "sound/decoded_sound.hpp"

namespace tilegrab {
namespace {

constexpr StepName kEncodeStep = "encode audio";
// FFmpeg's native encoder, by name: a build may register another AAC encoder first.
constexpr const char* kAacEncoderName = "aac";
// The rate of a sound whose own rate the codec does not have.
constexpr int kFallbackSampleRate = 48000;
// The frames of an encoder that takes frames of any size: the size of an AAC frame.
constexpr int kVariableFrameSamples = 1024;
// The packets made ahead of the muxer at most: some ten seconds of AAC at 48 kHz, under 300 KB.
constexpr std::size_t kPacketsAhead = 512;

Status check(int result) {
  if (result < 0) {
    return failed(av_failure(kEncodeStep, result));
  }
  return {};
}

// The source's rate where the encoder has it (or takes any), else 48 kHz where it has that,
// else the first it has.
int encoder_sample_rate(const AVCodec& encoder, int source_rate) {
  const int* rates = encoder.supported_samplerates;
  if (rates == nullptr) {
    return source_rate;
  }
  std::optional<int> fallback;
  for (const int* rate = rates; *rate != 0; ++rate) {
    if (*rate == source_rate) {
      return source_rate;
    }
    if (*rate == kFallbackSampleRate || !fallback) {
      fallback = *rate;
    }
  }
  return fallback.value_or(kFallbackSampleRate);
}

Result<const AVCodec*> find_encoder(AVCodecID codec) {
  const AVCodec* found = codec == AV_CODEC_ID_AAC ? avcodec_find_encoder_by_name(kAacEncoderName)
                                                  : avcodec_find_encoder(codec);
  if (found == nullptr) {
    return failed(Failure(kEncodeStep, "FFmpeg has no " + encoded_codec_name(codec) +
                                           " encoder (Debian's libavcodec has it)"));
  }
  return found;
}

Result<CodecContextHandle> open_encoder(const SoundEncoding& encoding, int source_rate) {
  const AVCodec* codec = TRY(find_encoder(encoding.codec));
  CodecContextHandle encoder(avcodec_alloc_context3(codec));
  if (!encoder) {
    return failed(Failure::out_of_memory(kEncodeStep));
  }
  const int rate = encoder_sample_rate(*codec, source_rate);
  // The codec's first sample format is the one it works in (planar float for AAC).
  encoder->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  encoder->sample_rate = rate;
  av_channel_layout_default(&encoder->ch_layout, kEncodedChannels);
  encoder->bit_rate = kEncodedBitRate;
  encoder->time_base = AVRational{1, rate};
  encoder->flags |= AV_CODEC_FLAG_BITEXACT;
  if (encoding.global_header) {
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  TRY(check(avcodec_open2(encoder.get(), codec, nullptr)));
  return encoder;
}

struct FreeResampler {
  void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
using ResamplerHandle = std::unique_ptr<SwrContext, FreeResampler>;

struct FreeAudioFifo {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using AudioFifoHandle = std::unique_ptr<AVAudioFifo, FreeAudioFifo>;

// The decoded sound on its way to the encoder: changed where it is asked to (changed_sound.hpp),
// resampled by libswresample into the encoder's format, cut into the encoder's frames, each
// stamped with the time of its first sample.
class SoundConversion {
 public:
  SoundConversion(std::unique_ptr<DecodedSound> plain, std::unique_ptr<ChangedSound> changed,
                  CodecContextHandle encoder, const SoundChange& change)
      : plain_(std::move(plain)),
        changed_(std::move(changed)),
        change_(change),
        encoder_(std::move(encoder)),
        converted_(av_frame_alloc()),
        to_encode_(av_frame_alloc()) {}
  SoundConversion(const SoundConversion&) = delete;
  SoundConversion& operator=(const SoundConversion&) = delete;
  ~SoundConversion() { av_channel_layout_uninit(&input_layout_); }

  Status prepare() {
    if (!converted_ || !to_encode_) {
      return failed(Failure::out_of_memory(kEncodeStep));
    }
    frame_samples_ = encoder_->frame_size > 0 ? encoder_->frame_size : kVariableFrameSamples;
    fifo_.reset(
        av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, frame_samples_));
    if (!fifo_) {
      return failed(Failure::out_of_memory(kEncodeStep));
    }
    TRY(shape_for_encoder(*to_encode_, frame_samples_));
    return check(av_frame_get_buffer(to_encode_.get(), 0));
  }

  // Takes the next frame of the sound and encodes every whole frame that makes; at the end, the
  // rest, the last frame short. False once the sound is over.
  Result<bool> convert_next() {
    std::optional<FrameHandle> frame = TRY(plain_ ? plain_->next() : changed_->next());
    if (!frame) {
      TRY(finish());
      return false;
    }
    if (!started_) {
      first_output_sample_ = first_sample();
      started_ = true;
    }
    TRY(resample_frame(**frame));
    TRY(encode_whole_frames(false));
    return true;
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
  // The sample of the encoder's rate at which the sound starts: the source's first time,
  // stretched by the tempo.
  std::int64_t first_sample() const {
    const std::int64_t start = (plain_ ? plain_->start() : changed_->start()).value_or(0);
    const AVRational source_base = plain_ ? plain_->time_base() : changed_->time_base();
    const AVRational stretched_base = av_mul_q(
        source_base,
        AVRational{static_cast<int>(kTempoScale), static_cast<int>(change_.tempo_thousandths)});
    return av_rescale_q(start, stretched_base, AVRational{1, encoder_->sample_rate});
  }

  Status finish() {
    if (resampler_) {
      TRY(resample(nullptr, 0));
    }
    TRY(encode_whole_frames(true));
    TRY(check(avcodec_send_frame(encoder_.get(), nullptr)));
    return receive_packets();
  }

  Status resample_frame(const AVFrame& frame) {
    if (!resampler_ || !same_input(frame)) {
      TRY(configure_resampler(frame));
    }
    return resample(const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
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
        &made, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate, &input_layout_,
        static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr)));
    resampler_.reset(made);
    return check(swr_init(resampler_.get()));
  }

  // `frame` made blank and shaped as the encoder takes its frames, `samples` long.
  Status shape_for_encoder(AVFrame& frame, int samples) const {
    av_frame_unref(&frame);
    frame.format = encoder_->sample_fmt;
    frame.sample_rate = encoder_->sample_rate;
    frame.nb_samples = samples;
    return check(av_channel_layout_copy(&frame.ch_layout, &encoder_->ch_layout));
  }

  // Appends what the resampler makes of `count` samples at `input` (none: what it holds) to
  // the samples waiting for the encoder.
  Status resample(const std::uint8_t** input, int count) {
    const int room = swr_get_out_samples(resampler_.get(), count);
    TRY(check(room));
    if (room > converted_->nb_samples) {
      TRY(shape_for_encoder(*converted_, room));
      TRY(check(av_frame_get_buffer(converted_.get(), 0)));
    }
    const int made = swr_convert(resampler_.get(), converted_->extended_data, room, input, count);
    TRY(check(made));
    if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted_->extended_data),
                            made) < made) {
      return failed(Failure::out_of_memory(kEncodeStep));
    }
    return {};
  }

  // Encodes the waiting samples a frame at a time; with `last`, the short rest too.
  Status encode_whole_frames(bool last) {
    while (av_audio_fifo_size(fifo_.get()) >= frame_samples_ ||
           (last && av_audio_fifo_size(fifo_.get()) > 0)) {
      const int count = std::min(frame_samples_, av_audio_fifo_size(fifo_.get()));
      TRY(check(av_frame_make_writable(to_encode_.get())));
      to_encode_->nb_samples = count;
      if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(to_encode_->extended_data),
                             count) < count) {
        return failed(Failure(kEncodeStep, "the sound waiting to be encoded was lost"));
      }
      to_encode_->pts = first_output_sample_ + samples_encoded_;
      samples_encoded_ += count;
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

  std::unique_ptr<DecodedSound> plain_;    // the sound as it is,
  std::unique_ptr<ChangedSound> changed_;  // or changed
  SoundChange change_;
  CodecContextHandle encoder_;
  FrameHandle converted_;  // from the resampler, as long as it has needed so far
  FrameHandle to_encode_;
  ResamplerHandle resampler_;
  AVChannelLayout input_layout_{};
  int input_format_ = -1;
  int input_rate_ = 0;
  AudioFifoHandle fifo_;  // the resampled samples not yet encoded
  int frame_samples_ = 0;
  bool started_ = false;
  std::int64_t first_output_sample_ = 0;
  std::int64_t samples_encoded_ = 0;
  std::deque<PacketHandle> packets_;  // made by the encoder, not yet handed on
};

// The encoded packets of the sound, made as they are asked for.
class EncodedStream : public PacketStream {
 public:
  explicit EncodedStream(std::unique_ptr<SoundConversion> conversion)
      : conversion_(std::move(conversion)) {}

  Result<bool> read(AVPacket& packet) override {
    while (!conversion_->take_packet(packet)) {
      if (finished_) {
        return false;
      }
      TRY(check_interrupted());
      finished_ = !TRY(conversion_->convert_next());
    }
    return true;
  }

 private:
  std::unique_ptr<SoundConversion> conversion_;
  bool finished_ = false;
};

// The packets of a stream made on a thread of their own, kPacketsAhead at most ahead of reads.
class StreamAhead : public PacketStream {
 public:
  explicit StreamAhead(std::unique_ptr<PacketStream> stream)
      : stream_(std::move(stream)),
        ahead_([made = stream_.get()] { return next_of(*made); }, kPacketsAhead) {}

  Result<bool> read(AVPacket& packet) override {
    std::optional<PacketHandle> next = TRY(ahead_.next());
    if (!next) {
      return false;
    }
    av_packet_move_ref(&packet, next->get());
    return true;
  }

 private:
  static Result<std::optional<PacketHandle>> next_of(PacketStream& stream) {
    PacketHandle packet(av_packet_alloc());
    if (!packet) {
      return failed(Failure::out_of_memory(kEncodeStep));
    }
    if (!TRY(stream.read(*packet))) {
      return std::optional<PacketHandle>();
    }
    return std::optional<PacketHandle>(std::move(packet));
  }

  // In this order, so that the thread is joined before the stream it reads goes.
  std::unique_ptr<PacketStream> stream_;
  ReadAhead<PacketHandle> ahead_;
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

std::string encoded_codec_name(AVCodecID codec) {
  return codec == AV_CODEC_ID_AAC ? "AAC" : avcodec_get_name(codec);
}

Result<AudioTrack> encode_sound(AudioTrack& source, const SoundEncoding& encoding) {
  const FileIdentity identity = source.identity();
  SongTags tags = source.tags();
  const std::uint64_t end_pack = source.end_pack();
  const int channels = source.parameters().ch_layout.nb_channels;
  std::unique_ptr<DecodedSound> decoded = TRY(DecodedSound::open(std::move(source)));
  CodecContextHandle encoder = TRY(open_encoder(encoding, decoded->sample_rate()));
  std::unique_ptr<ChangedSound> changed;
  if (!encoding.change.changes_nothing()) {
    changed = TRY(ChangedSound::make(std::move(decoded), encoding.change, channels));
  }
  auto conversion = std::make_unique<SoundConversion>(std::move(decoded), std::move(changed),
                                                      std::move(encoder), encoding.change);
  TRY(conversion->prepare());
  CodecParametersHandle parameters = TRY(parameters_of(conversion->encoder()));
  const AVRational time_base = conversion->encoder().time_base;
  return AudioTrack::of_stream(
      std::move(parameters), time_base, identity, std::move(tags),
      std::make_unique<StreamAhead>(std::make_unique<EncodedStream>(std::move(conversion))),
      end_pack);
}

}  // namespace tilegrab
