// audio_encoder.hpp - sound that the container cannot hold, decoded and encoded again as AAC
#pragma once

#include <cstdint>

#include "common/result.hpp"
#include "video/audio_track.hpp"

namespace tilegrab {

// The encoded sound: AAC LC from FFmpeg's own encoder (every build of FFmpeg has it), two
// channels, at this many bits a second.
inline constexpr std::int64_t kAacBitRate = 192000;
inline constexpr int kAacChannels = 2;

// The sound of `source` decoded and encoded as AAC: at the source's sample rate where AAC has
// it, 48 kHz otherwise, and in two channels, converted by libswresample; with FFmpeg's bit-exact
// flags, so that the same sound gives the same bytes on every run. The times start where the
// source's do: the first sample is at its packet's time, so that the sound starts with the first
// pack as a copy of it would, and the track ends where the source ends. A packet that does not
// decode is passed over and its time filled with silence, as players do, so that what follows
// stays in time. `global_header`: the container keeps the encoder's configuration in its header.
// Fails with "encode audio" and FFmpeg's description, or as check_interrupted() does.
Result<AudioTrack> encode_as_aac(AudioTrack& source, bool global_header);

}  // namespace tilegrab
