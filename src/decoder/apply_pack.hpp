// apply_pack.hpp - the dispatch rule that takes each pack to its handler
#pragma once

#include <cstdint>

#include "decoder/decode_mode.hpp"
#include "decoder/display_state.hpp"
#include "decoder/pack.hpp"

namespace tilegrab {

enum class PackHandler : std::uint8_t {
  None,      // the pack is passed over: the state is untouched and the pack never changed
  Graphics,  // apply_graphics_pack
  Extended,  // apply_extended_pack
};

// The dispatch rule: the command's six graphics bits decide. Graphics packs always reach their
// handler, extended graphics packs in mode cdeg only, and every other pack is passed over.
inline PackHandler handler_for(const Pack& pack, DecodeMode mode) {
  switch (pack.command()) {
    case kGraphicsCommand:
      return PackHandler::Graphics;
    case kExtendedGraphicsCommand:
      return mode == DecodeMode::cdeg ? PackHandler::Extended : PackHandler::None;
    default:
      return PackHandler::None;
  }
}

// Runs the handler of `pack` on `state`; returns its `changed`.
inline bool apply_pack_to(DisplayState& state, const Pack& pack, PackHandler handler) {
  switch (handler) {
    case PackHandler::Graphics:
      return state.apply_graphics_pack(pack);
    case PackHandler::Extended:
      return state.apply_extended_pack(pack);
    case PackHandler::None:
      break;
  }
  return false;
}

// Applies `pack` to `state` by the dispatch rule; returns the handler's `changed`.
inline bool apply_pack(DisplayState& state, const Pack& pack, DecodeMode mode) {
  return apply_pack_to(state, pack, handler_for(pack, mode));
}

}  // namespace tilegrab
