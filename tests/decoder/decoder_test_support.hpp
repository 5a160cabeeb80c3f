// decoder_test_support.hpp - applying test packs, describing state differences, and writing
// pixels independently of the decoder's own tile code
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "decoder/apply_pack.hpp"
#include "decoder/display_state.hpp"
#include "support/pack_builder.hpp"

namespace tilegrab::testing {

// Runs `pack` through the dispatch rule, as the driver and the hold analysis do.
inline bool apply(DisplayState& state, const PackBytes& pack, DecodeMode mode = DecodeMode::cdeg) {
  return apply_pack(state, Pack(std::span<const std::uint8_t, kPackBytes>(pack)), mode);
}

// The name of the first field in which `a` and `b` differ (with both values where they are
// small), or "" when the states are equal. Keeps failure messages short: a state is 88 KB.
std::string first_difference(const DisplayState& a, const DisplayState& b);

// Sets one pixel's colour index bit by bit, the way the tile layout defines it.
void set_color_index(PixelMemory& pixels, std::size_t tile_row, std::size_t tile_column,
                     std::size_t pixel_row, std::size_t pixel_column, std::uint8_t color);
void fill_tile(PixelMemory& pixels, std::size_t tile_row, std::size_t tile_column,
               std::uint8_t color);
// True when every pixel of the tile has colour index `color`.
bool tile_is(const PixelMemory& pixels, std::size_t tile_row, std::size_t tile_column,
             std::uint8_t color);

// A palette load of eight equal colours.
inline EightColors eight_of(Rgb color) {
  EightColors colors;
  colors.fill(color);
  return colors;
}

}  // namespace tilegrab::testing
