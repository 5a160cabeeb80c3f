// decoder_test_support.hpp - applying test packs, describing state differences, and writing
// pixels independently of the decoder's own tile code
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "decoder/apply_pack.hpp"
#include "decoder/display_state.hpp"
#include "support/pack_builder.hpp"
#include "support/tile_pixels.hpp"

namespace tilegrab::testing {

// Runs `pack` through the dispatch rule, as the driver and the hold analysis do.
inline bool run_pack(DisplayState& state, const PackBytes& pack,
                     DecodeMode mode = DecodeMode::cdeg) {
  return apply_pack(state, Pack(std::span<const std::uint8_t, kPackBytes>(pack)), mode);
}

// The name of the first field in which `a` and `b` differ (with both values where they are
// small), or "" when the states are equal. Keeps failure messages short: a state is 88 KB.
std::string first_difference(const DisplayState& a, const DisplayState& b);

// Every pixel of one memory tile set to `color` through set_color_index.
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

// The same six-pixel pattern in all twelve rows of a tile.
inline TilePattern pattern_of(std::uint8_t row_bits) {
  TilePattern pattern;
  pattern.fill(row_bits);
  return pattern;
}

// One row of a table of single-pack cases: the state before (as an edit of the initial state),
// the pack, the expected `changed`, and the expected state after (as an edit of the state before;
// every field not edited must stay as it was).
using StateEdit = std::function<void(DisplayState&)>;
inline const StateEdit kNoEdit = [](DisplayState&) {};

struct InstructionCase {
  const char* name;  // letters, digits and underscores: it names the test
  StateEdit prepare;
  PackBytes pack;
  bool changed;
  StateEdit expect;
};

inline void PrintTo(const InstructionCase& row, std::ostream* out) {
  *out << row.name;
}
inline std::string case_name(const ::testing::TestParamInfo<InstructionCase>& param_info) {
  return param_info.param.name;
}

// Runs one table row in `mode` and reports a wrong `changed` or the first wrong field.
void check_instruction_case(const InstructionCase& row, DecodeMode mode);

// Edits shared by the tables of single-pack cases.
inline constexpr std::size_t P0 = kPrimaryPlane;
inline constexpr std::size_t P1 = kSecondaryPlane;

// The write and display modes, then `more`.
StateEdit modes(WriteMode write, DisplayMode display, StateEdit more = kNoEdit);
// Every pixel of memory tile (`row`, `column`) of `plane` in colour `color`.
StateEdit tile_of(std::size_t plane, std::size_t row, std::size_t column, std::uint8_t color);
// Entries `start` .. `start` + 7 of the 16-colour palette of `plane`.
StateEdit palette_from(std::size_t plane, std::size_t start, const EightColors& colors);
// Every pixel of every memory tile in colour `color`.
void fill_all(PixelMemory& pixels, std::uint8_t color);

// Eight different colours, every component in use.
inline const EightColors kRamp{Rgb{1, 2, 3},    Rgb{4, 5, 6},   Rgb{7, 8, 9},  Rgb{10, 11, 12},
                               Rgb{13, 14, 15}, Rgb{15, 0, 15}, Rgb{0, 15, 0}, Rgb{8, 8, 8}};

}  // namespace tilegrab::testing
