// seekable_song.cpp - a song's screen after any number of packs, from decoder states saved on
// the way
#include "web/seekable_song.hpp"

#include <algorithm>

#include "decoder/apply_pack.hpp"
#include "decoder/pack.hpp"
#include "render/render_frame.hpp"

namespace tilegrab {

std::size_t checkpoint_spacing(std::size_t pack_count, std::size_t at_least,
                               std::size_t budget_bytes) {
  // The state at the start is saved too: one more than the song's length divided by the spacing.
  const std::size_t states = std::max<std::size_t>(budget_bytes / sizeof(DisplayState), 2) - 1;
  return std::max({at_least, (pack_count + states - 1) / states, std::size_t{1}});
}

SeekableSong::SeekableSong(std::span<const std::uint8_t> packs, DecodeMode mode)
    : SeekableSong(packs, mode, checkpoint_spacing(tilegrab::pack_count(packs))) {}

SeekableSong::SeekableSong(std::span<const std::uint8_t> packs, DecodeMode mode,
                           std::size_t checkpoint_packs)
    : packs_(packs),
      pack_count_(tilegrab::pack_count(packs)),
      mode_(mode),
      checkpoint_packs_(std::max<std::size_t>(checkpoint_packs, 1)) {
  checkpoints_.reserve(pack_count_ / checkpoint_packs_ + 1);
  checkpoints_.push_back(state_);
  for (std::size_t index = 0; index < pack_count_; ++index) {
    apply_pack(state_, pack_at(packs_, index), mode_);
    if ((index + 1) % checkpoint_packs_ == 0) {
      checkpoints_.push_back(state_);
    }
  }
  state_ = checkpoints_.front();
}

bool SeekableSong::seek(std::size_t packs) {
  const std::size_t target = std::min(packs, pack_count_);
  const std::size_t checkpoint = target / checkpoint_packs_;
  // Back in time, or past the next saved state: start again from the last one before the target.
  if (target < position_ || checkpoint > position_ / checkpoint_packs_) {
    state_ = checkpoints_[checkpoint];
    position_ = checkpoint * checkpoint_packs_;
    frame_stale_ = true;
  }
  for (; position_ < target; ++position_) {
    frame_stale_ |= apply_pack(state_, pack_at(packs_, position_), mode_);
  }
  return frame_stale_;
}

const FrameImage& SeekableSong::frame() {
  if (frame_stale_) {
    render_frame_into(state_, mode_, frame_);
    frame_stale_ = false;
  }
  return frame_;
}

}  // namespace tilegrab
