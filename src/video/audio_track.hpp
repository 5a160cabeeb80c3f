// audio_track.hpp - the song's sound, read whole so that it can be copied into the video
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/file_identity.hpp"
#include "common/result.hpp"
#include "video/av_handles.hpp"
#include "video/song_tags.hpp"

namespace tilegrab {

// A sound held in memory, such as a member of a zipped song.
struct SoundBytes {
  std::string name;  // its name in the archive: only its extension counts, as a hint to the probe
  std::vector<std::uint8_t> bytes;
  FileIdentity identity;  // of the file that holds it, which no output may replace
};

// Where a sound is read from: the path of a file (raw bytes, as given), or bytes in memory.
using AudioInput = std::variant<std::string, SoundBytes>;

// The packets of the first audio stream of a file, as they are (nothing is decoded), with their
// times moved so that the file's own start is 0: the sound starts with the first pack.
class AudioTrack {
 public:
  // Reads every packet of the best audio stream of `input`: the file at a path (never taken for
  // a protocol or an option), or bytes in memory (through memory_input.hpp, nothing written).
  // Fails with "read audio file" and FFmpeg's description, or "read audio file: no audio
  // stream".
  static Result<AudioTrack> read(AudioInput input);

  // A track of packets made rather than read (the sound encoded again): their codec's
  // parameters and time base, the identity and the tags of the file they came from, and where
  // the sound ends.
  static AudioTrack of_packets(CodecParametersHandle parameters, AVRational time_base,
                               const FileIdentity& identity, SongTags tags,
                               std::vector<PacketHandle> packets, std::uint64_t end_pack);

  const AVCodecParameters& parameters() const { return *parameters_; }
  AVRational time_base() const { return time_base_; }
  const FileIdentity& identity() const { return identity_; }
  const SongTags& tags() const { return tags_; }

  // The packets in file order, each to be handed on once.
  std::vector<PacketHandle>& packets() { return packets_; }

  // Where the sound ends, in packs, rounded up to a whole pack.
  std::uint64_t end_pack() const { return end_pack_; }

 private:
  AudioTrack() = default;

  CodecParametersHandle parameters_;
  AVRational time_base_{0, 1};
  FileIdentity identity_;
  SongTags tags_;
  std::vector<PacketHandle> packets_;
  std::uint64_t end_pack_ = 0;
};

}  // namespace tilegrab
