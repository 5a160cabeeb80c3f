// audio_track.cpp - the song's sound, read packet by packet while the video is written
#include "sound/audio_track.hpp"

#include <algorithm>
#include <deque>
#include <utility>

#include "av/memory_input.hpp"
#include "common/interrupt_signals.hpp"
#include "common/interruptible_call.hpp"
#include "decoder/pack.hpp"
#include "input/song_source.hpp"
#include "sound/sound_file.hpp"

namespace tilegrab {
namespace {

constexpr StepName kReadStep = "read audio file";
constexpr int kMebibyteShift = 20;
// FFmpeg gives a file's start in these units (its AV_TIME_BASE_Q, a C compound literal).
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// The sound's container, open from its start: a file read through a descriptor, or bytes in
// memory.
struct OpenedSound {
  std::unique_ptr<SoundContainer> file;
  std::unique_ptr<MemoryInput> memory;

  AVFormatContext& context() const { return memory ? memory->context() : file->context(); }
};

// What the sound is read from, as often as it is read: the open file, or the bytes in memory.
class SoundSource {
 public:
  static Result<SoundSource> open(AudioInput input) {
    SoundSource source;
    if (const std::string* path = std::get_if<std::string>(&input)) {
      source.file_ = TRY(SoundFile::open(*path));
      source.identity_ = source.file_->identity();
      return source;
    }
    SoundBytes& sound = std::get<SoundBytes>(input);
    source.name_ = std::move(sound.name);
    source.bytes_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(sound.bytes));
    source.identity_ = sound.identity;
    return source;
  }

  const FileIdentity& identity() const { return identity_; }
  bool can_be_read_again() const { return !file_ || file_->can_be_read_again(); }

  // The container read from the start. libavformat may work on a header for minutes (a tag of
  // many thousands of frames), so it is opened apart from the run's thread.
  Result<OpenedSound> read_from_start() const {
    if (file_) {
      return OpenedSound{TRY(SoundContainer::open(file_)), nullptr};
    }
    return OpenedSound{
        nullptr,
        TRY(call_interruptibly<std::unique_ptr<MemoryInput>>(
            [name = name_, bytes = bytes_] { return MemoryInput::open(name, bytes, kReadStep); }))};
  }

 private:
  std::shared_ptr<SoundFile> file_;
  std::string name_;
  SharedBytes bytes_;
  FileIdentity identity_;
};

// The packets of one stream of a container, in file order, each made one of the track's: its
// times moved by `start`, the track's only stream, no place in a file.
class StreamPackets {
 public:
  StreamPackets(OpenedSound opened, int stream_index, std::int64_t start)
      : opened_(std::move(opened)), stream_index_(stream_index), start_(start) {}

  AVFormatContext& context() const { return opened_.context(); }

  Result<bool> read(AVPacket& packet) {
    while (true) {
      TRY(check_interrupted());
      const int got = av_read_frame(&context(), &packet);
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

 private:
  OpenedSound opened_;
  int stream_index_;
  std::int64_t start_;  // the file's start, in the stream's time base
};

// The sound read again from its start while the video is written.
class ReadAgain : public PacketStream {
 public:
  explicit ReadAgain(StreamPackets packets) : packets_(std::move(packets)) {}
  Result<bool> read(AVPacket& packet) override { return packets_.read(packet); }

 private:
  StreamPackets packets_;
};

// The packets of the first reading, of a sound that cannot be read twice.
class KeptPackets : public PacketStream {
 public:
  void keep(PacketHandle packet) { kept_.push_back(std::move(packet)); }
  Result<bool> read(AVPacket& packet) override {
    if (kept_.empty()) {
      return false;
    }
    av_packet_move_ref(&packet, kept_.front().get());
    kept_.pop_front();
    return true;
  }

 private:
  std::deque<PacketHandle> kept_;
};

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

// Reads every packet of `packets` for where the sound ends, in the stream's time base; hands
// each to `kept` where there is one, and drops it otherwise. A sound kept is held within the
// limit of a zip's sound, so that a pipe that never ends ends the run.
Result<std::int64_t> read_to_end(StreamPackets& packets, KeptPackets* kept) {
  std::int64_t end = 0;
  std::uint64_t kept_bytes = 0;
  PacketHandle packet = TRY(new_packet());
  while (TRY(packets.read(*packet))) {
    if (packet->pts != AV_NOPTS_VALUE) {
      end = std::max(end, packet->pts + packet->duration);
    }
    if (kept != nullptr) {
      kept_bytes += static_cast<std::uint64_t>(std::max(packet->size, 0));
      if (kept_bytes > kSoundMemberLimit) {
        return failed(Failure(kReadStep, "more than " +
                                             std::to_string(kSoundMemberLimit >> kMebibyteShift) +
                                             " MiB came from it, the most a sound read from a "
                                             "pipe or a device may hold"));
      }
      kept->keep(std::move(packet));
      packet = TRY(new_packet());
    } else {
      av_packet_unref(packet.get());
    }
  }
  return end;
}

}  // namespace

Result<AudioTrack> AudioTrack::read(AudioInput input) {
  AudioTrack track;
  const SoundSource source = TRY(SoundSource::open(std::move(input)));
  track.identity_ = source.identity();
  OpenedSound first = TRY(source.read_from_start());
  const AVStream& stream = *TRY(best_audio_stream(first.context()));
  const int stream_index = stream.index;
  track.time_base_ = stream.time_base;
  track.parameters_ = TRY(copy_of(*stream.codecpar));
  track.tags_ = song_tags(first.context(), stream);
  const std::int64_t file_start = first.context().start_time;
  const std::int64_t start =
      file_start == AV_NOPTS_VALUE ? 0 : av_rescale_q(file_start, kMicroseconds, stream.time_base);
  const bool read_again = source.can_be_read_again();
  auto kept = read_again ? nullptr : std::make_unique<KeptPackets>();
  std::int64_t end = 0;
  {
    // Closed before the second reading opens.
    StreamPackets first_reading(std::move(first), stream_index, start);
    end = TRY(read_to_end(first_reading, kept.get()));
  }
  const AVRational pack_time{1, static_cast<int>(kPacksPerSecond)};
  track.end_pack_ =
      static_cast<std::uint64_t>(av_rescale_q_rnd(end, track.time_base_, pack_time, AV_ROUND_UP));
  if (!read_again) {
    track.stream_ = std::move(kept);
  } else {
    // The same sound from its start gives the same streams, and the same packets in order.
    OpenedSound second = TRY(source.read_from_start());
    if (static_cast<unsigned>(stream_index) >= second.context().nb_streams) {
      return failed(Failure(kReadStep, "the file changed while it was read"));
    }
    track.stream_ =
        std::make_unique<ReadAgain>(StreamPackets(std::move(second), stream_index, start));
  }
  return track;
}

AudioTrack AudioTrack::of_stream(CodecParametersHandle parameters, AVRational time_base,
                                 const FileIdentity& identity, SongTags tags,
                                 std::unique_ptr<PacketStream> stream, std::uint64_t end_pack) {
  AudioTrack track;
  track.parameters_ = std::move(parameters);
  track.time_base_ = time_base;
  track.identity_ = identity;
  track.tags_ = std::move(tags);
  track.stream_ = std::move(stream);
  track.end_pack_ = end_pack;
  return track;
}

Result<AVPacket*> AudioTrack::next_packet() {
  if (has_next_) {
    return next_.get();
  }
  if (!stream_) {
    return nullptr;
  }
  if (!next_) {
    next_ = TRY(new_packet());
  }
  av_packet_unref(next_.get());
  if (!TRY(stream_->read(*next_))) {
    // The file is closed as soon as its sound is over.
    stream_.reset();
    return nullptr;
  }
  has_next_ = true;
  return next_.get();
}

}  // namespace tilegrab
