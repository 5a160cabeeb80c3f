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

// Packs between two saved states at least: three seconds. A seek decodes at most this many packs
// from the state saved before it, and each state costs 88 KB, so a four-minute song keeps 7 MB.
inline constexpr std::size_t kCheckpointPacks = 900;

// The most the saved states of one song take together. A song too long to keep a state every
// kCheckpointPacks within it keeps them further apart: a three-hour song one every 14 s, whose
// farthest seek decodes some 4,300 packs, a few milliseconds.
inline constexpr std::size_t kCheckpointBudgetBytes = std::size_t{64} << 20;

// The packs between saved states for a song of `pack_count` packs: `at_least`, or more where that
// many states would take more than `budget_bytes`.
std::size_t checkpoint_spacing(std::size_t pack_count, std::size_t at_least = kCheckpointPacks,
                               std::size_t budget_bytes = kCheckpointBudgetBytes);

// Plays a song's packs in one mode. The whole song is decoded once when it is made, and the state
// after every `checkpoint_packs` packs kept; a seek anywhere then starts from the last of those at
// or before it, and going on forward decodes only the packs in between.
class SeekableSong {
 public:
  // `packs` must outlive the song; a trailing part of a pack is never read.
  SeekableSong(std::span<const std::uint8_t> packs, DecodeMode mode, std::size_t checkpoint_packs);
  // With the spacing checkpoint_spacing() gives for the song's length.
  SeekableSong(std::span<const std::uint8_t> packs, DecodeMode mode);

  std::size_t pack_count() const { return pack_count_; }
  DecodeMode mode() const { return mode_; }

  // Makes the state the one after the first `packs` packs (pack_count() at most). True when the
  // picture may differ from the one frame() last rendered.
  bool seek(std::size_t packs);

  // The packs between two saved states, and the bytes the states take.
  std::size_t checkpoint_packs() const { return checkpoint_packs_; }
  std::size_t checkpoint_bytes() const { return checkpoints_.size() * sizeof(DisplayState); }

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
