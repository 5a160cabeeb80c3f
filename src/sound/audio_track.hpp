// audio_track.hpp - the song's sound, read packet by packet while the video is written
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "av/av_handles.hpp"
#include "common/file_identity.hpp"
#include "common/result.hpp"
#include "sound/song_tags.hpp"

namespace tilegrab {

// A sound held in memory, such as a member of a zipped song.
struct SoundBytes {
  std::string name;  // its name in the archive: only its extension counts, as a hint to the probe
  std::vector<std::uint8_t> bytes;
  FileIdentity identity;  // of the file that holds it, which no output may replace
};

// Where a sound is read from: the path of a file (raw bytes, as given), or bytes in memory.
using AudioInput = std::variant<std::string, SoundBytes>;

// Where a track's packets come from, one after another: the file read again from its start,
// the packets of a first reading kept, or an encoder (audio_encoder.hpp).
class PacketStream {
 public:
  PacketStream() = default;
  PacketStream(const PacketStream&) = delete;
  PacketStream& operator=(const PacketStream&) = delete;
  virtual ~PacketStream() = default;

  // Puts the next packet into `packet` (blank), its times in the track's time base from the
  // track's start; false after the last one.
  virtual Result<bool> read(AVPacket& packet) = 0;
};

// The packets of the best audio stream of a file, as they are (nothing is decoded), with their
// times moved so that the file's own start is 0: the sound starts with the first pack.
//
// The video lasts until the later of the song's end and the sound's, so where the sound ends is
// needed before the last screen is encoded. read() finds it by reading every packet once and
// keeping none; the video then reads the sound again from its start, one packet at a time, so
// that a sound of hours takes no more memory than one of seconds. A file that cannot be read
// twice (a pipe) keeps its packets from the first reading instead.
class AudioTrack {
 public:
  // Opens `input`: the file at a path (never taken for a protocol or an option, read through a
  // descriptor of the run's own, sound_file.hpp), or bytes in memory (memory_input.hpp, nothing
  // written); finds where its sound ends, and makes it ready to be read from its start. Fails
  // with "read audio file" and FFmpeg's description, "read audio file: no audio stream", or
  // the interruption when a signal comes meanwhile.
  static Result<AudioTrack> read(AudioInput input);

  // A track of packets made rather than read (the sound encoded again): their codec's
  // parameters and time base, the identity and the tags of the file they came from, where the
  // sound ends, and the stream that makes them.
  static AudioTrack of_stream(CodecParametersHandle parameters, AVRational time_base,
                              const FileIdentity& identity, SongTags tags,
                              std::unique_ptr<PacketStream> stream, std::uint64_t end_pack);

  const AVCodecParameters& parameters() const { return *parameters_; }
  AVRational time_base() const { return time_base_; }
  const FileIdentity& identity() const { return identity_; }
  const SongTags& tags() const { return tags_; }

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

  CodecParametersHandle parameters_;
  AVRational time_base_{0, 1};
  FileIdentity identity_;
  SongTags tags_;
  std::uint64_t end_pack_ = 0;
  std::unique_ptr<PacketStream> stream_;  // none once the last packet is read
  PacketHandle next_;
  bool has_next_ = false;
};

}  // namespace tilegrab
