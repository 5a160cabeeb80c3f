// audio_track.cpp - the song's sound, read whole so that it can be copied into the video
#include "video/audio_track.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/os_error.hpp"
#include "video/av_failure.hpp"
#include "video/frame_clock.hpp"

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

}  // namespace

Result<AudioTrack> AudioTrack::read(const std::string& path) {
  AudioTrack track;
  // The identity first, and the system's own description for a file that is not there.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return failed(Failure(kReadStep, os_error_text(errno)));
  }
  track.identity_ = identity_of(status);

  AVFormatContext* opened = nullptr;
  const std::string url = file_url(path);
  if (const int error = avformat_open_input(&opened, url.c_str(), nullptr, nullptr); error < 0) {
    return failed(av_failure(kReadStep, error));
  }
  const InputHandle input(opened);
  if (const int error = avformat_find_stream_info(input.get(), nullptr); error < 0) {
    return failed(av_failure(kReadStep, error));
  }
  const int stream_index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream_index < 0) {
    return failed(Failure(kReadStep, "no audio stream"));
  }
  const AVStream& stream = *input->streams[stream_index];
  track.time_base_ = stream.time_base;
  track.parameters_.reset(avcodec_parameters_alloc());
  if (!track.parameters_) {
    return failed(Failure::out_of_memory(kReadStep));
  }
  if (const int error = avcodec_parameters_copy(track.parameters_.get(), stream.codecpar);
      error < 0) {
    return failed(av_failure(kReadStep, error));
  }

  // The file's start is the sound's 0.
  const std::int64_t start = input->start_time == AV_NOPTS_VALUE
                                 ? 0
                                 : av_rescale_q(input->start_time, kMicroseconds, stream.time_base);
  std::int64_t end = 0;
  while (true) {
    PacketHandle packet(av_packet_alloc());
    if (!packet) {
      return failed(Failure::out_of_memory(kReadStep));
    }
    const int got = av_read_frame(input.get(), packet.get());
    if (got == AVERROR_EOF) {
      break;
    }
    if (got < 0) {
      return failed(av_failure(kReadStep, got));
    }
    if (packet->stream_index != stream_index) {
      continue;
    }
    if (packet->pts != AV_NOPTS_VALUE) {
      packet->pts -= start;
    }
    if (packet->dts != AV_NOPTS_VALUE) {
      packet->dts -= start;
    }
    if (packet->pts != AV_NOPTS_VALUE) {
      end = std::max(end, packet->pts + packet->duration);
    }
    packet->stream_index = 0;
    packet->pos = -1;
    track.packets_.push_back(std::move(packet));
  }
  const AVRational pack_time{1, static_cast<int>(kPacksPerSecond)};
  track.end_pack_ =
      static_cast<std::uint64_t>(av_rescale_q_rnd(end, stream.time_base, pack_time, AV_ROUND_UP));
  return track;
}

}  // namespace tilegrab
