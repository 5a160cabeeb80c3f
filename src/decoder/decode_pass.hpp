// decode_pass.hpp - one display state taken through a file's packs in order, with repeated
// memory presets answered without refilling the memory
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decoder/apply_pack.hpp"
#include "decoder/decode_mode.hpp"
#include "decoder/display_state.hpp"
#include "decoder/pack.hpp"

namespace tilegrab {

// Decoding takes a few milliseconds a minute of song, but a song may be hours of packs: a loop
// over a whole file stops to look at the signals that interrupt a run this often.
inline constexpr std::size_t kPacksBetweenSignalLooks = std::size_t{1} << 16;

// Owns the display state, so that nothing but the packs it is given can change it. Every pack
// leaves the state and returns `changed` exactly as apply_pack would.
class DecodePass {
 public:
  explicit DecodePass(DecodeMode mode);

  // Applies the next pack of the file. Most packs of a song reach no handler; they return here,
  // inline, and leave the last preset in place.
  bool apply(const Pack& pack) {
    const PackHandler handler = handler_for(pack, mode_);
    return handler != PackHandler::None && apply_to_handler(pack, handler);
  }

  const DisplayState& state() const { return *state_; }

 private:
  // A MemoryPreset applied twice is the same as once, and songs send each one many times in a
  // row. While the last pack that reached a handler was a preset, a second preset of the same
  // colour changes nothing and returns what the first returned; the memory (43 KB per plane)
  // is neither written nor read again.
  bool apply_to_handler(const Pack& pack, PackHandler handler);

  struct LastPreset {
    bool valid = false;
    std::uint8_t color = 0;
    bool changed = false;
  };

  std::unique_ptr<DisplayState> state_;
  DecodeMode mode_;
  LastPreset last_preset_;
};

}  // namespace tilegrab
