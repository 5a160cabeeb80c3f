// seekable_song.hpp - a song's screen after any number of packs, from decoder states saved on
// the way
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "decoder/decode_mode.hpp"
#include "decoder/display_state.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

// Packs between two saved states: three seconds. A seek decodes at most this many packs from the
// state saved before it, and each state costs 88 KB, so a four-minute song keeps 7 MB.
inline constexpr std::size_t kCheckpointPacks = 900;

// Plays a song's packs in one mode. The whole song is decoded once when it is made, and the state
// after every `checkpoint_packs` packs kept; a seek anywhere then starts from the last of those at
// or before it, and going on forward decodes only the packs in between.
class SeekableSong {
 public:
  // `packs` must outlive the song; a trailing part of a pack is never read.
  SeekableSong(std::span<const std::uint8_t> packs, DecodeMode mode,
               std::size_t checkpoint_packs = kCheckpointPacks);

  std::size_t pack_count() const { return pack_count_; }
  DecodeMode mode() const { return mode_; }

  // Makes the state the one after the first `packs` packs (pack_count() at most). True when the
  // picture may differ from the one frame() last rendered.
  bool seek(std::size_t packs);

  // The position seek() reached, in packs.
  std::size_t position() const { return position_; }

  // The screen at position(), as tilegrab's snapshot after that many packs. Rendered again only
  // when the state may have changed since the last call.
  const FrameImage& frame();

 private:
  std::span<const std::uint8_t> packs_;
  std::size_t pack_count_;
  DecodeMode mode_;
  std::size_t checkpoint_packs_;
  // checkpoints_[i] is the state after i * checkpoint_packs_ packs, up to the end of the song.
  std::vector<DisplayState> checkpoints_;
  DisplayState state_;
  std::size_t position_ = 0;
  FrameImage frame_;
  bool frame_stale_ = true;
};

}  // namespace tilegrab
