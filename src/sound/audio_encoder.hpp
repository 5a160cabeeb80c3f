// audio_encoder.hpp - the sound decoded and encoded again: where the container cannot hold it as
// it is, or where its key, tempo or channel changes
#pragma once

#include <cstdint>
#include <string>

#include "common/result.hpp"
#include "input/sound_change.hpp"
#include "sound/audio_track.hpp"

namespace tilegrab {

// The encoded sound: two channels at this many bits a second, for codecs that take a bit rate.
inline constexpr std::int64_t kEncodedBitRate = 192000;
inline constexpr int kEncodedChannels = 2;

struct SoundEncoding {
  // AAC LC from FFmpeg's own encoder (every build of FFmpeg has it), or the encoder FFmpeg has
  // for another codec.
  AVCodecID codec = AV_CODEC_ID_AAC;
  // The container keeps the encoder's configuration in its header.
  bool global_header = false;
  SoundChange change;
};

// The sound of `source` decoded (decoded_sound.hpp: its gaps filled with silence), changed as
// `encoding.change` says (changed_sound.hpp), resampled by libswresample and encoded: at the
// source's sample rate where the codec has it, 48 kHz otherwise, in two channels; with FFmpeg's
// bit-exact flags, so that the same sound gives the same bytes on every run. The times start
// where the source's do, divided by the tempo: the first sample is at its packet's stretched
// time, so that the sound starts with the first pack as a copy of it would, and the track ends
// where the source ends, stretched.
//
// The sound is made on a thread of its own (pipeline/read_ahead.hpp) from here on, some seconds
// ahead of the track's reader, so that it is made while the picture is encoded; the packets are
// the same whatever the threads' timing. Fails with "encode audio" or "change audio" and FFmpeg's
// description, here or when the track is read, or there as check_interrupted() does.
Result<AudioTrack> encode_sound(AudioTrack& source, const SoundEncoding& encoding);

// The name of `codec` in the line that says the sound was encoded: "AAC", else FFmpeg's.
std::string encoded_codec_name(AVCodecID codec);

}  // namespace tilegrab
