// video_file.cpp - the container around the video and the copied sound, written to a descriptor
#include "video/video_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.hpp"
#include "common/write_all.hpp"
#include "video/av_failure.hpp"

namespace tilegrab {
namespace {

constexpr StepName kContainerStep = "choose video container";
constexpr StepName kWriteStep = "write video file";
constexpr StepName kAudioStep = "copy audio";
constexpr int kIoBufferBytes = 64 * 1024;

int write_to_descriptor(void* opaque, std::uint8_t* bytes, int size) {
  auto& writer = *static_cast<DescriptorWriter*>(opaque);
  const int error = write_all(writer.descriptor,
                              std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(size)));
  if (error != 0) {
    writer.error = error == kNoByteWritten ? ENOSPC : error;
    return AVERROR(writer.error);
  }
  return size;
}

std::int64_t seek_descriptor(void* opaque, std::int64_t offset, int whence) {
  auto& writer = *static_cast<DescriptorWriter*>(opaque);
  if ((whence & AVSEEK_SIZE) != 0) {
    struct stat status {};
    return ::fstat(writer.descriptor, &status) == 0 ? status.st_size : AVERROR(errno);
  }
  const off_t position = ::lseek(writer.descriptor, offset, whence & ~AVSEEK_FORCE);
  if (position < 0) {
    writer.error = errno;
    return AVERROR(errno);
  }
  return position;
}

}  // namespace

Result<std::unique_ptr<VideoFile>> VideoFile::open(const std::string& output_path, int descriptor) {
  auto file = std::unique_ptr<VideoFile>(new VideoFile());
  file->writer_.descriptor = descriptor;
  const AVOutputFormat* format = av_guess_format(nullptr, output_path.c_str(), nullptr);
  if (format == nullptr ||
      avformat_query_codec(format, AV_CODEC_ID_H264, FF_COMPLIANCE_NORMAL) != 1) {
    return failed(Failure(kContainerStep,
                          "the name's extension names no container for H.264 "
                          "video (.mp4, .mkv or .mov are)"));
  }
  if (const int made = avformat_alloc_output_context2(&file->context_, format, nullptr, nullptr);
      made < 0) {
    return failed(av_failure(kContainerStep, made));
  }
  // Without it Matroska puts random identifiers in every file, and the same song must give the
  // same bytes.
  file->context_->flags |= AVFMT_FLAG_BITEXACT;
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) {
    return failed(Failure::out_of_memory(kContainerStep));
  }
  file->io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, &file->writer_, nullptr,
                                 write_to_descriptor, seek_descriptor);
  if (file->io_ == nullptr) {
    av_free(buffer);
    return failed(Failure::out_of_memory(kContainerStep));
  }
  file->context_->pb = file->io_;
  file->context_->flags |= AVFMT_FLAG_CUSTOM_IO;
  return file;
}

VideoFile::~VideoFile() {
  if (context_ != nullptr) {
    context_->pb = nullptr;
    avformat_free_context(context_);
  }
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

bool VideoFile::wants_global_header() const {
  return (context_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

Status VideoFile::check_written(int result) {
  if (writer_.error != 0) {
    return failed(Failure(kWriteStep, os_error_text(writer_.error)));
  }
  if (result < 0) {
    return failed(av_failure(kWriteStep, result));
  }
  return {};
}

Status VideoFile::start(const AVCodecContext& encoder, AudioTrack* audio) {
  AVStream* video = avformat_new_stream(context_, nullptr);
  if (video == nullptr) {
    return failed(Failure::out_of_memory(kWriteStep));
  }
  if (const int copied = avcodec_parameters_from_context(video->codecpar, &encoder); copied < 0) {
    return failed(av_failure(kWriteStep, copied));
  }
  video->time_base = encoder.time_base;
  video_time_base_ = encoder.time_base;
  if (encoder.framerate.num > 0) {
    video->avg_frame_rate = encoder.framerate;
    video->r_frame_rate = encoder.framerate;
  }
  if (audio != nullptr) {
    const AVCodecID codec = audio->parameters().codec_id;
    if (avformat_query_codec(context_->oformat, codec, FF_COMPLIANCE_NORMAL) != 1) {
      return failed(Failure(kAudioStep, std::string("the container cannot hold ") +
                                            avcodec_get_name(codec) + " sound; a .mkv file can"));
    }
    AVStream* sound = avformat_new_stream(context_, nullptr);
    if (sound == nullptr) {
      return failed(Failure::out_of_memory(kWriteStep));
    }
    if (const int copied = avcodec_parameters_copy(sound->codecpar, &audio->parameters());
        copied < 0) {
      return failed(av_failure(kAudioStep, copied));
    }
    sound->codecpar->codec_tag = 0;
    sound->time_base = audio->time_base();
    audio_ = audio;
  }
  return check_written(avformat_write_header(context_, nullptr));
}

Status VideoFile::write_audio_until(std::int64_t video_time, AVRational video_base) {
  if (audio_ == nullptr) {
    return {};
  }
  std::vector<PacketHandle>& packets = audio_->packets();
  AVStream& sound = *context_->streams[1];
  while (next_audio_ < packets.size()) {
    AVPacket& packet = *packets[next_audio_];
    const std::int64_t at = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    if (video_time != INT64_MAX && at != AV_NOPTS_VALUE &&
        av_compare_ts(at, audio_->time_base(), video_time, video_base) > 0) {
      return {};
    }
    packet.stream_index = sound.index;
    av_packet_rescale_ts(&packet, audio_->time_base(), sound.time_base);
    const int written = av_interleaved_write_frame(context_, &packet);
    packets[next_audio_].reset();
    ++next_audio_;
    if (Status checked = check_written(written); !checked) {
      return checked;
    }
  }
  return {};
}

Status VideoFile::write_video(AVPacket& packet) {
  if (Status sound = write_audio_until(packet.dts, video_time_base_); !sound) {
    return sound;
  }
  AVStream& video = *context_->streams[0];
  packet.stream_index = video.index;
  av_packet_rescale_ts(&packet, video_time_base_, video.time_base);
  return check_written(av_interleaved_write_frame(context_, &packet));
}

Status VideoFile::finish() {
  if (Status sound = write_audio_until(INT64_MAX, video_time_base_); !sound) {
    return sound;
  }
  if (Status trailer = check_written(av_write_trailer(context_)); !trailer) {
    return trailer;
  }
  avio_flush(io_);
  return check_written(io_->error);
}

}  // namespace tilegrab
