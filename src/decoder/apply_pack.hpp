// apply_pack.hpp - the dispatch rule that takes each pack to its handler
#pragma once

#include "decoder/decode_mode.hpp"
#include "decoder/display_state.hpp"
#include "decoder/pack.hpp"

namespace tilegrab {

// Whether `pack` reaches one of the two pack handlers in `mode`: graphics packs always, extended
// graphics packs in mode cdeg only.
inline bool reaches_handler(const Pack& pack, DecodeMode mode) {
  return pack.command() == kGraphicsCommand ||
         (pack.command() == kExtendedGraphicsCommand && mode == DecodeMode::cdeg);
}

// Graphics packs always reach apply_graphics_pack, extended packs reach apply_extended_pack in
// mode cdeg only, and every other pack is passed over. Returns the handler's `changed`; a pack
// that is passed over leaves the state untouched and is never changed.
inline bool apply_pack(DisplayState& state, const Pack& pack, DecodeMode mode) {
  switch (pack.command()) {
    case kGraphicsCommand:
      return state.apply_graphics_pack(pack);
    case kExtendedGraphicsCommand:
      return mode == DecodeMode::cdeg && state.apply_extended_pack(pack);
    default:
      return false;
  }
}

}  // namespace tilegrab
