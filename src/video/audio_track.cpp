// audio_track.cpp - the song's sound, read packet by packet while the video is written
#include "video/audio_track.hpp"

#include <algorithm>
#include <utility>

#include "common/interrupt_signals.hpp"
#include "video/frame_clock.hpp"

namespace tilegrab {
namespace {

constexpr StepName kReadStep = "read audio file";
// FFmpeg gives a file's start in these units (its AV_TIME_BASE_Q, a C compound literal).
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

Result<const AVStream*> best_audio_stream(AVFormatContext& input) {
  const int index = av_find_best_stream(&input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) {
    return failed(Failure(kReadStep, "no audio stream"));
  }
  return input.streams[index];
}

Result<CodecParametersHandle> copy_of(const AVCodecParameters& parameters) {
  CodecParametersHandle copy(avcodec_parameters_alloc());
  if (!copy) {
    return failed(Failure::out_of_memory(kReadStep));
  }
  if (const int error = avcodec_parameters_copy(copy.get(), &parameters); error < 0) {
    return failed(sound_failure(error));
  }
  return copy;
}

Result<PacketHandle> new_packet() {
  PacketHandle packet(av_packet_alloc());
  if (!packet) {
    return failed(Failure::out_of_memory(kReadStep));
  }
  return packet;
}

}  // namespace

Result<bool> AudioTrack::read_packet(SoundContainer& source, AVPacket& packet) const {
  while (true) {
    TRY(check_interrupted());
    const int got = av_read_frame(&source.context(), &packet);
    if (got == AVERROR_EOF) {
      return false;
    }
    if (got < 0) {
      return failed(sound_failure(got));
    }
    if (packet.stream_index != stream_index_) {
      av_packet_unref(&packet);
      continue;
    }
    // A packet of the file becomes one of the track: its times from the file's start, the
    // track's only stream, no place in a file.
    if (packet.pts != AV_NOPTS_VALUE) {
      packet.pts -= start_;
    }
    if (packet.dts != AV_NOPTS_VALUE) {
      packet.dts -= start_;
    }
    packet.stream_index = 0;
    packet.pos = -1;
    return true;
  }
}

Result<std::int64_t> AudioTrack::read_to_end(SoundContainer& source, bool keep) {
  std::int64_t end = 0;
  PacketHandle packet = TRY(new_packet());
  while (TRY(read_packet(source, *packet))) {
    if (packet->pts != AV_NOPTS_VALUE) {
      end = std::max(end, packet->pts + packet->duration);
    }
    if (keep) {
      kept_.push_back(std::move(packet));
      packet = TRY(new_packet());
    } else {
      av_packet_unref(packet.get());
    }
  }
  return end;
}

Result<AudioTrack> AudioTrack::read(const std::string& path) {
  AudioTrack track;
  const std::shared_ptr<SoundFile> file = TRY(SoundFile::open(path));
  track.identity_ = file->identity();
  std::unique_ptr<SoundContainer> first = TRY(SoundContainer::open(file));
  const AVStream& stream = *TRY(best_audio_stream(first->context()));
  track.stream_index_ = stream.index;
  track.time_base_ = stream.time_base;
  track.parameters_ = TRY(copy_of(*stream.codecpar));
  const std::int64_t file_start = first->context().start_time;
  track.start_ =
      file_start == AV_NOPTS_VALUE ? 0 : av_rescale_q(file_start, kMicroseconds, stream.time_base);
  const bool read_again = file->can_be_read_again();
  const std::int64_t end = TRY(track.read_to_end(*first, !read_again));
  const AVRational pack_time{1, static_cast<int>(kPacksPerSecond)};
  track.end_pack_ =
      static_cast<std::uint64_t>(av_rescale_q_rnd(end, stream.time_base, pack_time, AV_ROUND_UP));
  first.reset();
  if (read_again) {
    // The same file from its start gives the same streams, and the same packets in order.
    track.source_ = TRY(SoundContainer::open(file));
    if (static_cast<unsigned>(track.stream_index_) >= track.source_->context().nb_streams) {
      return failed(Failure(kReadStep, "the file changed while it was read"));
    }
  }
  track.next_ = TRY(new_packet());
  return track;
}

Result<AVPacket*> AudioTrack::next_packet() {
  if (has_next_) {
    return next_.get();
  }
  if (source_) {
    av_packet_unref(next_.get());
    if (!TRY(read_packet(*source_, *next_))) {
      source_.reset();
      return nullptr;
    }
  } else {
    if (kept_.empty()) {
      return nullptr;
    }
    next_ = std::move(kept_.front());
    kept_.pop_front();
  }
  has_next_ = true;
  return next_.get();
}

}  // namespace tilegrab
