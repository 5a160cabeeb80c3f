// audio_track.cpp - the song's sound, read whole so that it can be copied into the video
#include "video/audio_track.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "common/os_error.hpp"
#include "video/av_failure.hpp"
#include "video/frame_clock.hpp"
#include "video/memory_input.hpp"

namespace tilegrab {
namespace {

constexpr StepName kReadStep = "read audio file";
// FFmpeg gives a file's start in these units (its AV_TIME_BASE_Q, a C compound literal).
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// FFmpeg takes a name as a URL: "concat:a|b" or "http://..." would read something else, and a
// name with a colon in it could be taken for a protocol. The file protocol named first takes
// the rest as a path, whatever it holds.
std::string file_url(const std::string& path) {
  return "file:" + path;
}

// The identity of the file at `path`, with the system's own description for a file that is not
// there.
Result<FileIdentity> identity_of_file(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return failed(Failure(kReadStep, os_error_text(errno)));
  }
  return identity_of(status);
}

// The file opened by libavformat, its streams found.
Result<InputHandle> open_input(const std::string& path) {
  AVFormatContext* opened = nullptr;
  const std::string url = file_url(path);
  if (const int error = avformat_open_input(&opened, url.c_str(), nullptr, nullptr); error < 0) {
    return failed(av_failure(kReadStep, error));
  }
  InputHandle input(opened);
  if (const int error = avformat_find_stream_info(input.get(), nullptr); error < 0) {
    return failed(av_failure(kReadStep, error));
  }
  return input;
}

// The input of the sound, open: a file opened by libavformat, or bytes in memory.
struct OpenedAudio {
  FileIdentity identity;
  InputHandle file;
  std::unique_ptr<MemoryInput> memory;

  AVFormatContext& context() const { return memory ? memory->context() : *file; }
};

Result<OpenedAudio> open_audio(AudioInput input) {
  if (const std::string* path = std::get_if<std::string>(&input)) {
    const FileIdentity identity = TRY(identity_of_file(*path));
    return OpenedAudio{identity, TRY(open_input(*path)), nullptr};
  }
  SoundBytes& sound = std::get<SoundBytes>(input);
  return OpenedAudio{
      sound.identity, nullptr,
      TRY(MemoryInput::open(std::move(sound.name), std::move(sound.bytes), kReadStep))};
}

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
    return failed(av_failure(kReadStep, error));
  }
  return copy;
}

// Makes a packet of the file one of the track: its times moved by `start`, the track's only
// stream, no place in a file.
void move_into_track(AVPacket& packet, std::int64_t start) {
  if (packet.pts != AV_NOPTS_VALUE) {
    packet.pts -= start;
  }
  if (packet.dts != AV_NOPTS_VALUE) {
    packet.dts -= start;
  }
  packet.stream_index = 0;
  packet.pos = -1;
}

// Appends every packet of `stream` to `packets`, its times from the file's start, and gives
// where the last one ends, in the stream's time base.
Result<std::int64_t> read_packets(AVFormatContext& input, const AVStream& stream,
                                  std::vector<PacketHandle>& packets) {
  const std::int64_t start = input.start_time == AV_NOPTS_VALUE
                                 ? 0
                                 : av_rescale_q(input.start_time, kMicroseconds, stream.time_base);
  std::int64_t end = 0;
  while (true) {
    PacketHandle packet(av_packet_alloc());
    if (!packet) {
      return failed(Failure::out_of_memory(kReadStep));
    }
    const int got = av_read_frame(&input, packet.get());
    if (got == AVERROR_EOF) {
      return end;
    }
    if (got < 0) {
      return failed(av_failure(kReadStep, got));
    }
    if (packet->stream_index != stream.index) {
      continue;
    }
    move_into_track(*packet, start);
    if (packet->pts != AV_NOPTS_VALUE) {
      end = std::max(end, packet->pts + packet->duration);
    }
    packets.push_back(std::move(packet));
  }
}

}  // namespace

Result<AudioTrack> AudioTrack::read(AudioInput input) {
  AudioTrack track;
  const OpenedAudio opened = TRY(open_audio(std::move(input)));
  track.identity_ = opened.identity;
  AVFormatContext& context = opened.context();
  const AVStream& stream = *TRY(best_audio_stream(context));
  track.time_base_ = stream.time_base;
  track.parameters_ = TRY(copy_of(*stream.codecpar));
  track.tags_ = song_tags(context, stream);
  const std::int64_t end = TRY(read_packets(context, stream, track.packets_));
  const AVRational pack_time{1, static_cast<int>(kPacksPerSecond)};
  track.end_pack_ =
      static_cast<std::uint64_t>(av_rescale_q_rnd(end, stream.time_base, pack_time, AV_ROUND_UP));
  return track;
}

AudioTrack AudioTrack::of_packets(CodecParametersHandle parameters, AVRational time_base,
                                  const FileIdentity& identity, SongTags tags,
                                  std::vector<PacketHandle> packets, std::uint64_t end_pack) {
  AudioTrack track;
  track.parameters_ = std::move(parameters);
  track.time_base_ = time_base;
  track.identity_ = identity;
  track.tags_ = std::move(tags);
  track.packets_ = std::move(packets);
  track.end_pack_ = end_pack;
  return track;
}

}  // namespace tilegrab
