// video_file.hpp - the container around the video and the copied sound, written to a descriptor
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "av/av_handles.hpp"
#include "common/result.hpp"
#include "sound/audio_track.hpp"
#include "sound/song_tags.hpp"

namespace tilegrab {

// The step that a write of the video, or of what the muxer hands on, fails in.
inline constexpr StepName kWriteVideoStep = "write video file";

// Where FFmpeg's output goes: a descriptor, and the first error number a write or a seek met.
struct DescriptorWriter {
  int descriptor = -1;
  int error = 0;
};

// The output read back by a muxer: the same descriptor, at a position of its own, and the first
// error number a read met. libavformat takes a failed read while it moves the media data for
// the index as the end of the data, and goes on as if nothing had failed.
struct DescriptorReader {
  int descriptor = -1;
  std::int64_t position = 0;
  int error = 0;
};

class VideoFile {
 public:
  // Chooses the container by the extension of `output_path` (.mp4, .mkv, .mov, ...) and writes
  // it to `descriptor`, which must be open for writing and seeking: the path itself is never
  // opened, so FFmpeg never takes it for a URL. Fails with "choose video container".
  static Result<std::unique_ptr<VideoFile>> open(const std::string& output_path, int descriptor);

  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // Whether the container keeps the streams' parameters in its header.
  bool wants_global_header() const;

  // Whether the container holds sound of these parameters as it is, for players to read:
  // FFmpeg says that it holds the codec at its normal strictness, the muxer takes the stream
  // when it is set up (it refuses FLAC in MP4, which FFmpeg holds experimental, and FLAC and
  // Opus in MOV), and the codec has a registered place in the container (Vorbis in MP4 has
  // none; FFmpeg writes it in a form of its own that players do not read).
  bool holds_sound(const AVCodecParameters& sound) const;

  // Whether it holds `codec` at all: FFmpeg says it does at its normal strictness, or does not
  // say (MPEG-TS, MPEG-PS, Ogg) and the muxer takes a stream of it when it is set up.
  bool holds_codec(AVCodecID codec) const;

  // The codec FFmpeg encodes sound in for this container unless told otherwise (AAC for MP4 and
  // MOV, Vorbis for Matroska), where it holds it; else none.
  AVCodecID usual_sound_codec() const;

  // The name, as FFmpeg knows the container's tags, of the one that holds the video's record
  // (library/video_record.hpp): one that this container's writer writes.
  const char* record_tag() const;

  // Adds the video stream of `encoder` (opened), then the copy of `audio` if there is one, gives
  // the container the tags `tags`, and writes the header. Fails with "write video file", "copy
  // audio" when the container cannot hold the sound's codec, or "choose video container" when a
  // container that did not say whether it holds the streams refuses them.
  Status start(const AVCodecContext& encoder, AudioTrack* audio, const SongTags& tags);

  // Writes one packet of the encoder, time stamps in its time base; the sound up to its time
  // goes first, so that the two are interleaved.
  Status write_video(AVPacket& packet);

  // Writes the rest of the sound and the container's index, and flushes everything to the
  // descriptor. Fails with "write video file".
  Status finish();

 private:
  VideoFile() = default;

  static int open_for_muxer(AVFormatContext* context, AVIOContext** io, const char* url, int flags,
                            AVDictionary** options);
  static int close_for_muxer(AVFormatContext* context, AVIOContext* io);

  Status write_audio_until(std::int64_t video_time, AVRational video_base);
  Status check_written(int result);

  // In this order so that the context goes first, then the AVIO context, then what it writes to.
  DescriptorWriter writer_;
  IoHandle io_;
  DescriptorReader reader_;
  IoHandle read_back_;  // while a muxer reads the output back
  OutputHandle context_;
  AVRational video_time_base_{0, 1};
  AudioTrack* audio_ = nullptr;
};

}  // namespace tilegrab
