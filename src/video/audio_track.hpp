// audio_track.hpp - the song's sound, read packet by packet while the video is written
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "common/file_identity.hpp"
#include "common/result.hpp"
#include "video/av_handles.hpp"
#include "video/sound_file.hpp"

namespace tilegrab {

// The packets of the best audio stream of a file, as they are (nothing is decoded), with their
// times moved so that the file's own start is 0: the sound starts with the first pack.
//
// The video lasts until the later of the song's end and the sound's, so where the sound ends is
// needed before the last screen is encoded. read() finds it by reading every packet once and
// keeping none; the video then reads the file again from its start, one packet at a time, so
// that a sound of hours takes no more memory than one of seconds. A file that cannot be read
// twice (a pipe) keeps its packets from the first reading instead.
class AudioTrack {
 public:
  // Opens the file at `path` (raw bytes, as given; never taken for a protocol or an option),
  // finds where its sound ends and makes it ready to be read from its start. Fails with
  // "read audio file" and FFmpeg's description, "read audio file: no audio stream", or the
  // interruption when a signal comes meanwhile.
  static Result<AudioTrack> read(const std::string& path);

  const AVCodecParameters& parameters() const { return *parameters_; }
  AVRational time_base() const { return time_base_; }
  const FileIdentity& identity() const { return identity_; }

  // Where the sound ends, in packs, rounded up to a whole pack.
  std::uint64_t end_pack() const { return end_pack_; }

  // The next packet in file order, or nullptr after the last one. It stays the next one until
  // take_packet(); the caller may hand its contents on (av_interleaved_write_frame takes them)
  // but not free it. Fails as read() does.
  Result<AVPacket*> next_packet();

  // The packet next_packet() gave is used: the one after it comes next.
  void take_packet() { has_next_ = false; }

 private:
  AudioTrack() = default;

  // Reads the next packet of the sound's stream from `source` into `packet`, its times moved;
  // false at the end.
  Result<bool> read_packet(SoundContainer& source, AVPacket& packet) const;
  // Reads every packet once, for where the sound ends; keeps them when `keep` is set.
  Result<std::int64_t> read_to_end(SoundContainer& source, bool keep);

  CodecParametersHandle parameters_;
  AVRational time_base_{0, 1};
  FileIdentity identity_;
  std::uint64_t end_pack_ = 0;
  int stream_index_ = -1;
  std::int64_t start_ = 0;  // the file's start, in the stream's time base

  // Where the packets come from: the file read again, or the packets kept from the first time.
  std::unique_ptr<SoundContainer> source_;
  std::deque<PacketHandle> kept_;
  PacketHandle next_;
  bool has_next_ = false;
};

}  // namespace tilegrab
