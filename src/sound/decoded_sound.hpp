// decoded_sound.hpp - a track's sound decoded frame by frame, its gaps filled with silence
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "av/av_handles.hpp"
#include "common/result.hpp"
#include "sound/audio_track.hpp"

namespace tilegrab {

// The frames of a track's sound in order, decoded by FFmpeg's decoder for its codec with the
// bit-exact flag on one thread. A packet that does not decode is passed over and its time filled
// with silence, as players do, so that what follows stays in time: a frame that starts more than
// a millisecond after the end of the one before comes after a frame of silence that fills the gap,
// unless the gap is longer than ten seconds (a break in the file's clock, not lost sound).
class DecodedSound {
 public:
  // Opens the decoder for `source`. Fails with "encode audio" and FFmpeg's description.
  static Result<std::unique_ptr<DecodedSound>> open(AudioTrack source);

  DecodedSound(const DecodedSound&) = delete;
  DecodedSound& operator=(const DecodedSound&) = delete;

  // The next frame, none after the last. Fails as the track's reading and the decoder do.
  Result<std::optional<FrameHandle>> next();

  // The time of the first sample, in the track's time base, once the first frame has come.
  std::optional<std::int64_t> start() const { return start_; }
  AVRational time_base() const { return time_base_; }
  // The rate the decoder gives, as the track's parameters say it.
  int sample_rate() const { return decoder_->sample_rate; }

 private:
  DecodedSound(AudioTrack source, CodecContextHandle decoder);

  // Sends the next packet (none at the end) to the decoder; false once the end was sent.
  Result<bool> send_packet();
  Result<std::optional<FrameHandle>> receive_frame();
  // Where `frame` leaves a gap after the frames before, the silence that fills it, and
  // `frame` after it.
  Result<FrameHandle> fill_gap_before(FrameHandle frame);

  AudioTrack source_;
  CodecContextHandle decoder_;
  AVRational time_base_;
  std::optional<std::int64_t> start_;
  std::int64_t next_time_ = 0;  // where the decoded sound has come to
  bool sent_end_ = false;
  FrameHandle after_gap_;  // the frame that comes after the silence just given
};

}  // namespace tilegrab
