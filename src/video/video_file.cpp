// video_file.cpp - the container around the video and the copied sound, written to a descriptor
#include "video/video_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

extern "C" {
#include <libavutil/opt.h>
}

#include "av/av_failure.hpp"
#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/write_all.hpp"
#include "library/video_record.hpp"

namespace tilegrab {
namespace {

constexpr StepName kContainerStep = "choose video container";
constexpr StepName kAudioStep = "copy audio";
constexpr int kIoBufferBytes = 64 * 1024;

int write_to_descriptor(void* opaque, std::uint8_t* bytes, int size) {
  auto& writer = *static_cast<DescriptorWriter*>(opaque);
  // Once a signal has come nothing more is written, the index at the end included; write_all
  // then gives EINTR.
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

// The same file read back through its descriptor at a position of its own: pread leaves the
// descriptor's own offset, the writer's, where it was.
int read_from_descriptor(void* opaque, std::uint8_t* bytes, int size) {
  auto& reader = *static_cast<DescriptorReader*>(opaque);
  while (true) {
    const ssize_t got = ::pread(reader.descriptor, bytes, static_cast<std::size_t>(size),
                                static_cast<off_t>(reader.position));
    if (got > 0) {
      reader.position += got;
      return static_cast<int>(got);
    }
    if (got == 0) {
      return AVERROR_EOF;
    }
    if (errno != EINTR) {
      reader.error = errno;
      return AVERROR(errno);
    }
  }
}

std::int64_t seek_reader(void* opaque, std::int64_t offset, int whence) {
  auto& reader = *static_cast<DescriptorReader*>(opaque);
  struct stat status {};
  if (::fstat(reader.descriptor, &status) != 0) {
    return AVERROR(errno);
  }
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return status.st_size;
    case SEEK_SET:
      reader.position = offset;
      break;
    case SEEK_CUR:
      reader.position += offset;
      break;
    case SEEK_END:
      reader.position = status.st_size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  return reader.position;
}

// An AVIO context over `opaque` with a buffer of its own: writing with `write`, or reading with
// `read`, seeking with `seek`. None when memory is short.
IoHandle buffered_io(void* opaque, int (*read)(void*, std::uint8_t*, int),
                     int (*write)(void*, std::uint8_t*, int),
                     std::int64_t (*seek)(void*, std::int64_t, int)) {
  BytesHandle buffer(static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes)));
  if (!buffer) {
    return nullptr;
  }
  IoHandle io(avio_alloc_context(buffer.get(), kIoBufferBytes, write != nullptr ? 1 : 0, opaque,
                                 read, write, seek));
  if (io) {
    (void)buffer.release();  // the context's now
  }
  return io;
}

// libavformat's loops ask this between steps (writing the index of a long video, for one).
int interrupted(void*) {
  return interrupting_signal() != 0 ? 1 : 0;
}

Result<OutputHandle> output_context(const AVOutputFormat& format) {
  AVFormatContext* made = nullptr;
  if (const int error = avformat_alloc_output_context2(&made, &format, nullptr, nullptr);
      error < 0) {
    return failed(av_failure(kContainerStep, error));
  }
  OutputHandle context(made);
  // Without it Matroska puts random identifiers in every file, and the same song must give the
  // same bytes.
  context->flags |= AVFMT_FLAG_BITEXACT;
  context->interrupt_callback = AVIOInterruptCB{interrupted, nullptr};
  return context;
}

// An AVIO context that writes to and seeks in `writer`'s descriptor through a buffer of its own.
Result<IoHandle> descriptor_io(DescriptorWriter& writer) {
  IoHandle io = buffered_io(&writer, nullptr, write_to_descriptor, seek_descriptor);
  if (!io) {
    return failed(Failure::out_of_memory(kContainerStep));
  }
  return io;
}

// The tags as the container's own, so that players show the song's title.
Status add_tags(AVFormatContext& context, const SongTags& tags) {
  for (const auto& [key, value] : tags.entries) {
    if (const int set = av_dict_set(&context.metadata, key.c_str(), value.c_str(), 0); set < 0) {
      return failed(av_failure(kWriteVideoStep, set));
    }
  }
  return {};
}

// A writer that takes every byte and keeps none, for a muxer set up only to see whether it takes
// a stream; it seeks anywhere, as the file's descriptor does, since MP4's muxer wants that.
int discard_bytes(void*, std::uint8_t*, int size) {
  return size;
}

std::int64_t seek_nowhere(void*, std::int64_t offset, int whence) {
  return (whence & AVSEEK_SIZE) != 0 ? AVERROR(ENOSYS) : offset;
}

// Whether the muxer of `format` takes a stream of `sound` (or of a picture) when it is set up
// (avformat_init_output); with `header_too`, when it writes its header as well, where some
// muxers look at the streams first (MPEG-PS). Nothing is written anywhere.
bool muxer_takes(const AVOutputFormat& format, const AVCodecParameters& sound,
                 bool header_too = false) {
  Result<OutputHandle> context = output_context(format);
  BytesHandle buffer(static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes)));
  if (!context || !buffer) {
    return false;
  }
  IoHandle io(avio_alloc_context(buffer.get(), kIoBufferBytes, 1, nullptr, nullptr, discard_bytes,
                                 seek_nowhere));
  if (!io) {
    return false;
  }
  (void)buffer.release();  // the context's now
  AVFormatContext& muxer = **context;
  muxer.pb = io.get();
  muxer.flags |= AVFMT_FLAG_CUSTOM_IO;
  AVStream* stream = avformat_new_stream(&muxer, nullptr);
  if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, &sound) < 0) {
    return false;
  }
  stream->codecpar->codec_tag = 0;
  stream->time_base = AVRational{1, sound.sample_rate > 0 ? sound.sample_rate : 1};
  int set_up = avformat_init_output(&muxer, nullptr);
  if (set_up >= 0 && header_too) {
    set_up = avformat_write_header(&muxer, nullptr);
    if (set_up >= 0) {
      set_up = av_write_trailer(&muxer);
    }
  }
  forget_ffmpeg_error_line();
  return set_up >= 0;
}

// A stream of `codec` as a muxer is shown it where FFmpeg does not say whether the container
// holds the codec: a picture or a sound of ordinary size.
Result<CodecParametersHandle> ordinary_stream_of(AVCodecID codec) {
  constexpr int kOrdinaryWidth = 640;
  constexpr int kOrdinaryHeight = 480;
  constexpr int kOrdinaryRate = 48000;
  constexpr int kOrdinaryChannels = 2;
  CodecParametersHandle stream(avcodec_parameters_alloc());
  if (!stream) {
    return failed(Failure::out_of_memory(kContainerStep));
  }
  stream->codec_id = codec;
  stream->codec_type = avcodec_get_type(codec);
  if (stream->codec_type == AVMEDIA_TYPE_VIDEO) {
    stream->width = kOrdinaryWidth;
    stream->height = kOrdinaryHeight;
  } else {
    stream->sample_rate = kOrdinaryRate;
    av_channel_layout_default(&stream->ch_layout, kOrdinaryChannels);
  }
  return stream;
}

// Whether FFmpeg says that `format` holds `codec`, at its normal strictness; nothing where it
// does not say (MPEG-TS, MPEG-PS, Ogg and raw streams).
std::optional<bool> said_to_hold(const AVOutputFormat& format, AVCodecID codec) {
  if (const int known = avformat_query_codec(&format, codec, FF_COMPLIANCE_NORMAL); known >= 0) {
    return known == 1;
  }
  return std::nullopt;
}

// An MPEG transport stream takes a stream of any codec, but gives a stream type of its own, which
// players read, only to these; any other it carries as private data that players pass over.
bool transport_stream_carries(AVCodecID codec) {
  constexpr std::array kCarried{AV_CODEC_ID_H264, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3,
                                AV_CODEC_ID_AAC,  AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3,
                                AV_CODEC_ID_DTS,  AV_CODEC_ID_OPUS};
  return std::find(kCarried.begin(), kCarried.end(), codec) != kCarried.end();
}

// Whether a container that does not say whether it holds `codec` holds `stream` of it: one that
// players read in it, which its muxer takes when set up and when it writes its header.
bool unsaid_container_holds(const AVOutputFormat& format, const AVCodecParameters& stream) {
  if (std::string_view(format.name) == "mpegts" && !transport_stream_carries(stream.codec_id)) {
    return false;
  }
  return muxer_takes(format, stream, true);
}

// Whether `format` holds `codec`: FFmpeg says so, or does not say and the container holds a
// stream of it of ordinary size.
bool may_hold(const AVOutputFormat& format, AVCodecID codec) {
  if (const std::optional<bool> said = said_to_hold(format, codec)) {
    return *said;
  }
  const Result<CodecParametersHandle> stream = ordinary_stream_of(codec);
  return stream && unsaid_container_holds(format, **stream);
}

// The container that the extension of `output_path` names, if it holds H.264. A container that
// writes files of its own by name (an image sequence) is none.
Result<const AVOutputFormat*> container_for(const std::string& output_path) {
  const AVOutputFormat* format = av_guess_format(nullptr, output_path.c_str(), nullptr);
  if (format == nullptr || (format->flags & AVFMT_NOFILE) != 0 ||
      !may_hold(*format, AV_CODEC_ID_H264)) {
    return failed(Failure(kContainerStep,
                          "the name's extension names no container for H.264 "
                          "video (.mp4, .mkv or .mov are)"));
  }
  return format;
}

// Codecs that FFmpeg writes into a container without a registered place for them there.
bool has_no_registered_place(const AVOutputFormat& format, AVCodecID codec) {
  return codec == AV_CODEC_ID_VORBIS && std::string_view(format.name) == "mp4";
}

}  // namespace

Result<std::unique_ptr<VideoFile>> VideoFile::open(const std::string& output_path, int descriptor) {
  const AVOutputFormat* format = TRY(container_for(output_path));
  auto file = std::unique_ptr<VideoFile>(new VideoFile());
  file->writer_.descriptor = descriptor;
  file->context_ = TRY(output_context(*format));
  file->io_ = TRY(descriptor_io(file->writer_));
  file->context_->pb = file->io_.get();
  file->context_->flags |= AVFMT_FLAG_CUSTOM_IO;
  file->context_->opaque = file.get();
  file->context_->io_open = open_for_muxer;
  file->context_->io_close2 = close_for_muxer;
  return file;
}

// A muxer opens a file of its own only to read back what it wrote: MP4's faststart moves the
// media data up to put the index before it. It gets the output itself, read through the
// descriptor; no name is ever opened, and nothing else is given.
int VideoFile::open_for_muxer(AVFormatContext* context, AVIOContext** io, const char* url,
                              int flags, AVDictionary** /*options*/) {
  auto& file = *static_cast<VideoFile*>(context->opaque);
  const std::string_view own_url = file.context_->url != nullptr ? file.context_->url : "";
  if ((flags & AVIO_FLAG_WRITE) != 0 || url == nullptr || own_url != url || file.read_back_) {
    return AVERROR(EPERM);
  }
  file.reader_ = DescriptorReader{file.writer_.descriptor, 0};
  file.read_back_ = buffered_io(&file.reader_, read_from_descriptor, nullptr, seek_reader);
  if (!file.read_back_) {
    return AVERROR(ENOMEM);
  }
  *io = file.read_back_.get();
  return 0;
}

int VideoFile::close_for_muxer(AVFormatContext* context, AVIOContext* io) {
  auto& file = *static_cast<VideoFile*>(context->opaque);
  if (io != file.read_back_.get()) {
    return AVERROR(EINVAL);
  }
  file.read_back_.reset();
  return 0;
}

bool VideoFile::wants_global_header() const {
  return (context_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

bool VideoFile::holds_codec(AVCodecID codec) const {
  return may_hold(*context_->oformat, codec);
}

AVCodecID VideoFile::usual_sound_codec() const {
  const AVCodecID codec = context_->oformat->audio_codec;
  return codec != AV_CODEC_ID_NONE && holds_codec(codec) ? codec : AV_CODEC_ID_NONE;
}

bool VideoFile::holds_sound(const AVCodecParameters& sound) const {
  const AVOutputFormat& format = *context_->oformat;
  const std::optional<bool> said = said_to_hold(format, sound.codec_id);
  if (said == false || has_no_registered_place(format, sound.codec_id)) {
    return false;
  }
  return said ? muxer_takes(format, sound) : unsaid_container_holds(format, sound);
}

Status VideoFile::check_written(int result) {
  // A write that a signal stopped, or a step of libavformat that gave up for one.
  if (writer_.error == EINTR || result == AVERROR_EXIT) {
    TRY(check_interrupted());
  }
  if (writer_.error != 0 || reader_.error != 0) {
    return failed(Failure(kWriteVideoStep,
                          os_error_text(writer_.error != 0 ? writer_.error : reader_.error)));
  }
  if (result < 0) {
    return failed(av_failure(kWriteVideoStep, result));
  }
  return {};
}

const char* VideoFile::record_tag() const {
  return std::string_view(context_->oformat->name) == "mov" ? kQuickTimeRecordTag : kRecordTag;
}

Status VideoFile::start(const AVCodecContext& encoder, AudioTrack* audio, const SongTags& tags) {
  AVStream* video = avformat_new_stream(context_.get(), nullptr);
  if (video == nullptr) {
    return failed(Failure::out_of_memory(kWriteVideoStep));
  }
  if (const int copied = avcodec_parameters_from_context(video->codecpar, &encoder); copied < 0) {
    return failed(av_failure(kWriteVideoStep, copied));
  }
  video->time_base = encoder.time_base;
  video_time_base_ = encoder.time_base;
  // A constant rate is the time base's own; a nominal rate declared to the encoder alone is no
  // rate of the stream.
  if (encoder.framerate.num > 0 && av_cmp_q(encoder.framerate, av_inv_q(encoder.time_base)) == 0) {
    video->avg_frame_rate = encoder.framerate;
    video->r_frame_rate = encoder.framerate;
  }
  if (audio != nullptr) {
    const AVCodecID codec = audio->parameters().codec_id;
    if (!holds_codec(codec)) {
      return failed(Failure(kAudioStep, std::string("the container cannot hold ") +
                                            avcodec_get_name(codec) + " sound"));
    }
    AVStream* sound = avformat_new_stream(context_.get(), nullptr);
    if (sound == nullptr) {
      return failed(Failure::out_of_memory(kWriteVideoStep));
    }
    if (const int copied = avcodec_parameters_copy(sound->codecpar, &audio->parameters());
        copied < 0) {
      return failed(av_failure(kAudioStep, copied));
    }
    sound->codecpar->codec_tag = 0;
    sound->time_base = audio->time_base();
    audio_ = audio;
  }
  TRY(add_tags(*context_, tags));
  (void)av_opt_set(context_->priv_data, "movflags", "+faststart", 0);
  const int header = avformat_write_header(context_.get(), nullptr);
  if (header < 0 && writer_.error == 0 && header != AVERROR_EXIT) {
    // Nothing failed to be written: the container refused the streams it was given.
    return failed(av_failure(kContainerStep, header));
  }
  return check_written(header);
}

Status VideoFile::write_audio_until(std::int64_t video_time, AVRational video_base) {
  if (audio_ == nullptr) {
    return {};
  }
  AVStream& sound = *context_->streams[1];
  // The sound after the last screen may be hours: a signal is looked at for every packet.
  while (AVPacket* packet = TRY(audio_->next_packet())) {
    const std::int64_t at = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (video_time != INT64_MAX && at != AV_NOPTS_VALUE &&
        av_compare_ts(at, audio_->time_base(), video_time, video_base) > 0) {
      return {};
    }
    packet->stream_index = sound.index;
    av_packet_rescale_ts(packet, audio_->time_base(), sound.time_base);
    const int written = av_interleaved_write_frame(context_.get(), packet);
    audio_->take_packet();
    TRY(check_written(written));
    TRY(check_interrupted());
  }
  return {};
}

Status VideoFile::write_video(AVPacket& packet) {
  TRY(write_audio_until(packet.dts, video_time_base_));
  AVStream& video = *context_->streams[0];
  packet.stream_index = video.index;
  av_packet_rescale_ts(&packet, video_time_base_, video.time_base);
  return check_written(av_interleaved_write_frame(context_.get(), &packet));
}

Status VideoFile::finish() {
  TRY(write_audio_until(INT64_MAX, video_time_base_));
  TRY(check_written(av_write_trailer(context_.get())));
  avio_flush(io_.get());
  return check_written(io_->error);
}

}  // namespace tilegrab
