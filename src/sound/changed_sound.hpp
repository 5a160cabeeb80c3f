// changed_sound.hpp - decoded sound in another key, tempo or channel: FFmpeg's pan and rubberband
// filters, the parts of the sound shifted side by side on threads of their own
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/result.hpp"
#include "input/sound_change.hpp"
#include "sound/decoded_sound.hpp"
#include "sound/sound_filter.hpp"

namespace tilegrab {

class SharedFrames;
class FilteredFrames;
class ShiftedPart;

// The frames of a decoded sound as `change` changes it, in order.
//
// --channel alone is FFmpeg's pan filter, which puts the first channel or the second in both.
// --key and --tempo are its rubberband filter (Rubber Band's library), which shifts the pitch by
// the key and stretches the time by the tempo, with the settings that suit a song's mix with a
// voice in it (changed_sound.cpp says which and why). Rubber Band works on one thread, and a sound
// of two channels costs it twice what one does: so a stereo sound is split by pan into its middle,
// the sum of its channels, where a voice sits, and its sides, their difference; each is shifted on
// a thread of its own, and the two are put back together (middle plus sides on the left, middle
// less sides on the right). The voice stays whole and in the centre, and the shift takes half
// the time. A channel picked, or a sound of one channel, is one part on a thread of its own. The
// frames are the same whatever the threads' timing.
class ChangedSound {
 public:
  // The sound of `decoded` changed as `change` says (which changes something), `channels` the
  // sound's channel count. Fails with "change audio" and FFmpeg's or the dynamic loader's
  // description.
  static Result<std::unique_ptr<ChangedSound>> make(std::unique_ptr<DecodedSound> decoded,
                                                    const SoundChange& change, int channels);

  ChangedSound(const ChangedSound&) = delete;
  ChangedSound& operator=(const ChangedSound&) = delete;
  ~ChangedSound();

  // The next frame, none after the last. Fails as the decoding and the filters do, or as
  // check_interrupted() does.
  Result<std::optional<FrameHandle>> next();

  // The time of the first sample of the sound before the change, in the track's time base, once
  // the first frame has come.
  std::optional<std::int64_t> start() const;
  AVRational time_base() const;

 private:
  ChangedSound() = default;

  // Feeds the joining graph from the part it has had less of, or ends that part's input.
  Status feed_join();

  std::shared_ptr<SharedFrames> frames_;
  std::unique_ptr<FilteredFrames> picked_;           // a channel picked alone, on this thread
  std::vector<std::unique_ptr<ShiftedPart>> parts_;  // otherwise
  std::unique_ptr<SoundFilter> join_;                // where there are two parts
  std::vector<std::int64_t> joined_samples_;         // sent to the join, of each part
  std::vector<bool> part_ended_;
  FrameHandle joined_;
  bool ended_ = false;
};

}  // namespace tilegrab
