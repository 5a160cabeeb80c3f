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
  DecodeMode mode = DecodeMode::cdg;
};

inline void PrintTo(const InstructionCase& row, std::ostream* out) {
  *out << row.name;
}
inline std::string case_name(const ::testing::TestParamInfo<InstructionCase>& param_info) {
  return param_info.param.name;
}

// Runs one table row and reports a wrong `changed` or the first wrong field.
void check_instruction_case(const InstructionCase& row);

// A fixture for one table of cases; each instruction family instantiates its own.
class InstructionCaseTest : public ::testing::TestWithParam<InstructionCase> {};

}  // namespace tilegrab::testing
