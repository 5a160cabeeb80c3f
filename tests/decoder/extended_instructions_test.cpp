// extended_instructions_test.cpp - single extended packs, and graphics packs in the 256-colour
// display mode, family by family
#include <gtest/gtest.h>

#include <algorithm>

#include "decoder_test_support.hpp"

namespace tilegrab::testing {
namespace {

StateEdit expect_modes(WriteMode write, DisplayMode display) {
  return modes(write, display);
}

// 6-bit components with every bit pattern in use, so that both halves of the bits matter.
void loaded_table(DisplayState& s) {
  // Fills only the loaded table, not palette_256_rgb, so the two disagree until a MemoryControl or
  // table_in_effect brings them together. The values repeat every 64 entries: entry 200 has 200 %
  // 64 = 8, which gives red 8, green 55 and blue 1400 % 64 = 56.
  for (std::size_t i = 0; i < kPalette256Size; ++i) {
    s.palette_256[i] =
        Rgb{static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(63 - i % 64),
            static_cast<std::uint8_t>((i * 7) % 64)};
  }
}

// Derives the effective colours from whatever palette_256 holds at that moment, so it has to run
// after the edits that fill the table. Six-bit components are scaled by 4, which makes 63 come out
// as 252.
void table_in_effect(DisplayState& s) {
  for (std::size_t i = 0; i < kPalette256Size; ++i) {
    const Rgb& c = s.palette_256[i];
    s.palette_256_rgb[i] =
        Rgb{static_cast<std::uint8_t>(c.red * 4), static_cast<std::uint8_t>(c.green * 4),
            static_cast<std::uint8_t>(c.blue * 4)};
  }
}

// Every table of this file runs in mode cdeg, where extended packs are decoded.
class ExtendedInstructionTest : public ::testing::TestWithParam<InstructionCase> {};

// Runs once for each row of each table instantiated below; a new row needs no further code.
TEST_P(ExtendedInstructionTest, GivesTheExpectedStateAndChanged) {
  check_instruction_case(GetParam(), DecodeMode::cdeg);
}

// --- MemoryControl -------------------------------------------------------------------------

PackBytes memory_control_byte(std::uint8_t operand) {
  return extended_pack(kMemoryControlCode, {operand});
}

// In the operand, bits 0-1 select the write mode and bits 2-3 the display mode: 0x0E is binary
// 1110, so write mode 2 (Secondary) and display mode 3 (Mixed). 0xF9 ends in 1001 and gives
// Primary with SecondaryOnly. Color256 is accepted with Both or NoWrite but refused with one plane
// alone, and a refusal leaves both modes as they were. `changed` does not mean that the state
// differs: a new write mode alone is stored and still returns false.
const InstructionCase kMemoryControlCases[] = {
    {"PrimaryWithColor256IsRefused", loaded_table, memory_control_byte(0x01), false, kNoEdit},
    {"SecondaryWithColor256IsRefused", loaded_table, memory_control_byte(0x02), false, kNoEdit},
    {"RefusedPairKeepsColor256", modes(WriteMode::Both, DisplayMode::Color256),
     memory_control_byte(0x02), false, kNoEdit},
    {"BothWithColor256SwitchesAndPutsTheTableIntoEffect", loaded_table, memory_control_byte(0x03),
     true,
     [](DisplayState& s) {
       // Two effects are expected from one pack: the mode switch and the copy of the loaded table
       // into palette_256_rgb. The NoWrite row below expects the switch without the copy.
       expect_modes(WriteMode::Both, DisplayMode::Color256)(s);
       table_in_effect(s);
     }},
    {"BothWithColor256FromZeroTableCountsForTheModeOnly", kNoEdit, memory_control_byte(0x03), true,
     expect_modes(WriteMode::Both, DisplayMode::Color256)},
    {"SecondBothWithColor256WithTheSameTableIsUnchanged",
     modes(WriteMode::Both, DisplayMode::Color256,
           [](DisplayState& s) {
             // The effective table is derived from the loaded one, so both agree and repeating the
             // command has nothing to bring into effect.
             loaded_table(s);
             table_in_effect(s);
           }),
     memory_control_byte(0x03), false, kNoEdit},
    {"SecondBothWithColor256AfterNewLoadsCounts",
     modes(WriteMode::Both, DisplayMode::Color256,
           [](DisplayState& s) {
             loaded_table(s);
             table_in_effect(s);
             // Flipped after table_in_effect, so exactly one component of the loaded table is
             // ahead of the effective one. Green of entry 200 goes from 55 to 54, and the command
             // must move its effective value from 220 to 216.
             s.palette_256[200].green ^= 1;
           }),
     memory_control_byte(0x03), true,
     [](DisplayState& s) { s.palette_256_rgb[200].green = s.palette_256[200].green * 4; }},
    {"NoWriteWithColor256LeavesTheTableInEffect", loaded_table, memory_control_byte(0x00), true,
     expect_modes(WriteMode::NoWrite, DisplayMode::Color256)},
    {"SameDisplayModeIsUnchanged", kNoEdit, memory_control_byte(0x05), false, kNoEdit},
    {"WriteModeAloneIsUnchanged", kNoEdit, memory_control_byte(0x07), false,
     expect_modes(WriteMode::Both, DisplayMode::PrimaryOnly)},
    {"NewDisplayModeCounts", kNoEdit, memory_control_byte(0x0E), true,
     expect_modes(WriteMode::Secondary, DisplayMode::Mixed)},
    {"UpperBitsAreIgnored", kNoEdit, memory_control_byte(0xF9), true,
     expect_modes(WriteMode::Primary, DisplayMode::SecondaryOnly)},
    {"LeavingColor256Counts", modes(WriteMode::Both, DisplayMode::Color256),
     memory_control_byte(0x0C), true, expect_modes(WriteMode::NoWrite, DisplayMode::Mixed)},
};
// case_name turns the row names into test names, so they must be unique within a table.
INSTANTIATE_TEST_SUITE_P(MemoryControl, ExtendedInstructionTest,
                         ::testing::ValuesIn(kMemoryControlCases), case_name);

// --- Extended tile blocks ------------------------------------------------------------------

PackBytes extended_tile_at(std::uint8_t row, std::uint8_t column, bool xor_mode = false,
                           std::uint8_t channel = 0) {
  // With the full pattern every pixel takes color1, so a drawn tile is expected to be 12
  // throughout and color0 = 3 must not appear. Channel 0 is on in the initial state; channel 3,
  // used by one row, is off.
  return extended_tile_block({.color0 = 3,
                              .color1 = 12,
                              .row = row,
                              .column = column,
                              .pattern = kFullPattern,
                              .channel = channel},
                             xor_mode);
}

// Moves only the secondary origin, so that drawing relative to the wrong plane is noticed: screen
// tile (1, 1) must land on memory tile (1 + 2, 1 + 20) = (3, 21).
void plane_one_elsewhere(DisplayState& s) {
  s.planes[P1].origin_row = 2;
  s.planes[P1].origin_column = 20;
}

// The XOR row starts from index 9 and expects 9 ^ 12 = 5. XOR with colour 0 alters no pixel but
// must still return true, so `changed` is not a pixel comparison here. Row 18 is the first one out
// of range, as screen rows run from 0 to 17. The last row sends a graphics pack, which must leave
// the secondary plane alone even with write mode Both.
const InstructionCase kExtendedTileCases[] = {
    {"IgnoredInPrimaryOnly", modes(WriteMode::Both, DisplayMode::PrimaryOnly),
     extended_tile_at(1, 1), false, kNoEdit},
    {"IgnoredInSecondaryOnly", modes(WriteMode::Secondary, DisplayMode::SecondaryOnly),
     extended_tile_at(1, 1), false, kNoEdit},
    {"XorIgnoredInMixed", modes(WriteMode::Both, DisplayMode::Mixed), extended_tile_at(1, 1, true),
     false, kNoEdit},
    {"DrawsOnTheSecondaryPlaneAtItsOrigin",
     modes(WriteMode::Both, DisplayMode::Color256, plane_one_elsewhere), extended_tile_at(1, 1),
     true, tile_of(P1, 3, 21, 12)},
    {"DrawsUnderNoWriteToo", modes(WriteMode::NoWrite, DisplayMode::Color256),
     extended_tile_at(4, 5), true, tile_of(P1, 4, 5, 12)},
    {"XorOnTheSecondaryPlane", modes(WriteMode::Both, DisplayMode::Color256, tile_of(P1, 4, 5, 9)),
     extended_tile_at(4, 5, true), true, tile_of(P1, 4, 5, 9 ^ 12)},
    {"XorWithColourZeroStillCounts", modes(WriteMode::Both, DisplayMode::Color256),
     extended_tile_block({.row = 4, .column = 5, .pattern = kFullPattern}, true), true, kNoEdit},
    {"DisabledChannelIsUnchanged", modes(WriteMode::Both, DisplayMode::Color256),
     extended_tile_at(1, 1, false, 3), false, kNoEdit},
    {"OutOfRangeRowIsUnchanged", modes(WriteMode::Both, DisplayMode::Color256),
     extended_tile_at(18, 1), false, kNoEdit},
    {"GraphicsTileBlockWritesOnlyThePrimaryPlane", modes(WriteMode::Both, DisplayMode::Color256),
     tile_block({.color0 = 3, .color1 = 12, .row = 1, .column = 1, .pattern = kFullPattern}), true,
     tile_of(P0, 1, 1, 12)},
};
INSTANTIATE_TEST_SUITE_P(ExtendedTileBlocks, ExtendedInstructionTest,
                         ::testing::ValuesIn(kExtendedTileCases), case_name);

// --- Colour-table loads --------------------------------------------------------------------

// The ramp in bits 2-5 of entries start .. start + 7, keeping bits 0-1.
StateEdit table_from(std::size_t start, const EightColors& colors) {
  // Reads the entry before replacing its upper bits, so the result depends on the state being
  // edited. For entry 248 loaded_table gives {56, 7, 8}; the first ramp colour {1, 2, 3} becomes
  // {4, 8, 12} after the shift, and green keeps its low bits 3, giving {4, 11, 12}. `start` may be
  // at most 248.
  return [=](DisplayState& s) {
    for (std::size_t i = 0; i < colors.size(); ++i) {
      Rgb& entry = s.palette_256[start + i];
      entry.red = static_cast<std::uint8_t>((entry.red & 3) | (colors[i].red << 2));
      entry.green = static_cast<std::uint8_t>((entry.green & 3) | (colors[i].green << 2));
      entry.blue = static_cast<std::uint8_t>((entry.blue & 3) | (colors[i].blue << 2));
    }
  };
}

// Has to stand above kColorTableCases, whose rows read it while they are being initialised, in
// order of definition.
PackData kLowBits = [] {
  PackData bits{};
  for (std::size_t i = 0; i < bits.size(); ++i) {
    bits[i] = static_cast<std::uint8_t>(0xC0 | (i * 5));  // bits 6-7 set, to be ignored
  }
  return bits;
}();

// Each byte carries two bits per component: red in bits 4-5, green in 2-3, blue in 0-1. Byte 7 has
// the low six bits 35, binary 100011, so red 2, green 0, blue 3; with `start` 32 it turns entry 39
// from {39, 24, 17} into {38, 24, 19}. The mask 0x3C keeps the four upper bits of a component.
void low_bits_from(DisplayState& s, std::size_t start) {
  for (std::size_t i = 0; i < kLowBits.size(); ++i) {
    Rgb& entry = s.palette_256[start + i];
    const unsigned bits = kLowBits[i];
    entry.red = static_cast<std::uint8_t>((entry.red & 0x3C) | ((bits >> 4) & 3));
    entry.green = static_cast<std::uint8_t>((entry.green & 0x3C) | ((bits >> 2) & 3));
    entry.blue = static_cast<std::uint8_t>((entry.blue & 0x3C) | (bits & 3));
  }
}

// Codes 16 to 47 load eight entries from (code - 16) * 8, so code 47 starts at 248; codes 48 to 63
// set sixteen from (code - 48) * 16, so code 50 starts at 32. In Color256 these loads return false
// because the effective table is untouched until a MemoryControl. Outside it only codes 16 and 17
// act, as loads of the 16-colour palettes of the planes the write mode selects, and they count
// only if a shown plane changes. Graphics loads count on a hidden plane too.
const InstructionCase kColorTableCases[] = {
    {"Table256Code47LoadsEntries248To255KeepingLowBits",
     modes(WriteMode::Both, DisplayMode::Color256, loaded_table), load_color_table_256(31, kRamp),
     false, table_from(248, kRamp)},
    {"Table256Code16LoadsEntriesZeroToSevenUnderNoWrite",
     modes(WriteMode::NoWrite, DisplayMode::Color256, loaded_table), load_color_table_256(0, kRamp),
     false, table_from(0, kRamp)},
    {"LowBitsCode50SetsEntries32To47KeepingHighBits",
     modes(WriteMode::Both, DisplayMode::Color256, loaded_table), load_color_low_bits(2, kLowBits),
     false, [](DisplayState& s) { low_bits_from(s, 32); }},
    {"LowBitsCode63SetsTheLastSixteenEntries",
     modes(WriteMode::Both, DisplayMode::Color256, loaded_table), load_color_low_bits(15, kLowBits),
     false, [](DisplayState& s) { low_bits_from(s, 240); }},
    {"GraphicsLowLoadInColor256GoesToTheTable",
     modes(WriteMode::Both, DisplayMode::Color256, loaded_table), load_color_table_low(kRamp),
     false, table_from(0, kRamp)},
    {"GraphicsHighLoadInColor256GoesToTheTable",
     modes(WriteMode::Both, DisplayMode::Color256, loaded_table), load_color_table_high(kRamp),
     false, table_from(8, kRamp)},
    {"Code16OnAHiddenSecondaryPlaneIsUnchanged",
     modes(WriteMode::Secondary, DisplayMode::PrimaryOnly), load_color_table_256(0, kRamp), false,
     palette_from(P1, 0, kRamp)},
    {"Code16OnTheShownPrimaryPlaneCounts", modes(WriteMode::Primary, DisplayMode::PrimaryOnly),
     load_color_table_256(0, kRamp), true, palette_from(P0, 0, kRamp)},
    {"Code16OnAHiddenPrimaryPlaneIsUnchanged",
     modes(WriteMode::Primary, DisplayMode::SecondaryOnly), load_color_table_256(0, kRamp), false,
     palette_from(P0, 0, kRamp)},
    {"Code17InMixedLoadsBothPlanes", modes(WriteMode::Both, DisplayMode::Mixed),
     load_color_table_256(1, kRamp), true,
     [](DisplayState& s) {
       // palette_from only builds an edit; the trailing (s) applies it. Write mode Both sends the
       // load to both planes, and code 17 fills the upper half, entries 8 to 15.
       palette_from(P0, 8, kRamp)(s);
       palette_from(P1, 8, kRamp)(s);
     }},
    {"Code17ShownPlaneUnchangedHiddenPlaneNew",
     modes(WriteMode::Both, DisplayMode::SecondaryOnly, palette_from(P1, 8, kRamp)),
     load_color_table_256(1, kRamp), false, palette_from(P0, 8, kRamp)},
    {"Code17UnderNoWriteLoadsNothing", modes(WriteMode::NoWrite, DisplayMode::Mixed),
     load_color_table_256(1, kRamp), false, kNoEdit},
    {"Code18IgnoredOutsideColor256", modes(WriteMode::Both, DisplayMode::Mixed),
     load_color_table_256(2, kRamp), false, kNoEdit},
    {"LowBitsIgnoredOutsideColor256", modes(WriteMode::Both, DisplayMode::Mixed),
     load_color_low_bits(0, kLowBits), false, kNoEdit},
    {"GraphicsLoadOnAHiddenPlaneCounts", modes(WriteMode::Secondary, DisplayMode::PrimaryOnly),
     load_color_table_low(kRamp), true, palette_from(P1, 0, kRamp)},
};
INSTANTIATE_TEST_SUITE_P(ColorTables, ExtendedInstructionTest,
                         ::testing::ValuesIn(kColorTableCases), case_name);

// --- Graphics packs in Color256 ------------------------------------------------------------

// Both planes scrolled apart, offset, bordered and drawn on.
void color256_scene(DisplayState& s) {
  // The origins differ between the planes, and the drawn tiles, offsets and secondary border are
  // nonzero, so a write to the wrong plane or a reset that did not happen leaves a visible
  // difference.
  modes(WriteMode::Both, DisplayMode::Color256)(s);
  s.planes[P0].origin_row = 4;
  s.planes[P0].origin_column = 10;
  s.planes[P1].origin_row = 9;
  s.planes[P1].origin_column = 30;
  for (PlaneState& plane : s.planes) {
    plane.pixel_offset_x = 3;
    plane.pixel_offset_y = 6;
  }
  s.planes[P1].border_color = 9;
  fill_tile(s.pixels[P0], 1, 1, 7);
  fill_tile(s.pixels[P1], 2, 2, 8);
}

// In Color256 a colour index is stored in the primary plane while presets clear the secondary one;
// scrolls act on both planes. The XOR row draws screen tile (0, 0), which is memory tile (4, 10)
// on the primary plane, where 0 ^ 2 = 2; the secondary plane must not change.
const InstructionCase kColor256GraphicsCases[] = {
    {"MemoryPresetGivesEveryPixelIndexC", color256_scene, memory_preset(5), true,
     [](DisplayState& s) {
       // The preset overwrites the tiles drawn by the scene and resets the pixel offsets, but
       // origins and borders must survive.
       fill_all(s.pixels[P0], 5);
       fill_all(s.pixels[P1], 0);
       for (PlaneState& plane : s.planes) {
         plane.pixel_offset_x = 0;
         plane.pixel_offset_y = 0;
       }
     }},
    {"BorderPresetGivesTheBorderIndexC", color256_scene, border_preset(5), true,
     [](DisplayState& s) {
       s.planes[P0].border_color = 5;
       s.planes[P1].border_color = 0;
     }},
    {"BorderPresetCountsForTheSecondaryBorderAlone",
     [](DisplayState& s) {
       // The primary border already has the requested index, so a true result can come only from
       // the secondary border going from 9 to 0.
       color256_scene(s);
       s.planes[P0].border_color = 5;
     },
     border_preset(5), true, [](DisplayState& s) { s.planes[P1].border_color = 0; }},
    {"BorderPresetWithBothBordersInPlaceIsUnchanged",
     [](DisplayState& s) {
       color256_scene(s);
       s.planes[P0].border_color = 5;
       s.planes[P1].border_color = 0;
     },
     border_preset(5), false, kNoEdit},
    {"XorTileBlockWritesOnlyThePrimaryPlane", color256_scene,
     tile_block({.color0 = 0, .color1 = 2, .row = 0, .column = 0, .pattern = kFullPattern}, true),
     true, [](DisplayState& s) { fill_tile(s.pixels[P0], 4, 10, 2); }},
    {"ScrollPresetFillsIncomingTilesOnBothPlanes", color256_scene,
     scroll_preset(
         {.color = 6, .horizontal_command = 2, .horizontal_offset = 1, .vertical_offset = 6}),
     true,
     [](DisplayState& s) {
       // Moving the origin one column right makes the column that leaves on the left come in on
       // the right: screen column 49 is then memory column (11 + 49) % 50 = 10, and (31 + 49) % 50
       // = 30 on the secondary plane. These old origin columns are therefore the ones filled, over
       // all rows.
       for (std::size_t row = 0; row < kTileRows; ++row) {
         fill_tile(s.pixels[P0], row, 10, 6);
         fill_tile(s.pixels[P1], row, 30, 6);
       }
       s.planes[P0].origin_column = 11;
       s.planes[P1].origin_column = 31;
       // Only the horizontal offset is edited, since the pack repeats the vertical offset 6 of the
       // scene.
       s.planes[P0].pixel_offset_x = 1;
       s.planes[P1].pixel_offset_x = 1;
     }},
    {"ScrollCopyMovesBothPlanes", color256_scene,
     scroll_copy({.horizontal_offset = 3, .vertical_command = 1, .vertical_offset = 6}), true,
     [](DisplayState& s) {
       // A copy scroll moves the origin and writes no pixels: the row that leaves on one side
       // returns on the other. Both offsets in the pack equal those of the scene.
       s.planes[P0].origin_row = 3;
       s.planes[P1].origin_row = 8;
     }},
    {"ScrollCopyCountsWhenOnlyTheSecondaryPlaneMoves",
     [](DisplayState& s) {
       // The primary plane already has the offsets in the pack, so only the secondary plane can
       // make the result true.
       color256_scene(s);
       s.planes[P1].pixel_offset_y = 2;
     },
     scroll_copy({.horizontal_offset = 3, .vertical_offset = 6}), true,
     [](DisplayState& s) { s.planes[P1].pixel_offset_y = 6; }},
    {"ScrollCopyWithNothingNewIsUnchanged", color256_scene,
     scroll_copy({.horizontal_offset = 3, .vertical_offset = 6}), false, kNoEdit},
    {"NoWriteExecutesNothing", modes(WriteMode::NoWrite, DisplayMode::Color256), memory_preset(5),
     false, kNoEdit},
};
INSTANTIATE_TEST_SUITE_P(Color256Graphics, ExtendedInstructionTest,
                         ::testing::ValuesIn(kColor256GraphicsCases), case_name);

// Codes that do nothing leave every field alone and never count, whatever the display mode.
TEST(ExtendedCodesTest, UnlistedCodesAreIgnoredInEveryDisplayMode) {
  // Together with 16 to 63 these are the six-bit codes that may act. That leaves 13 codes, each
  // tried with the four combinations of the P and Q bits, so 52 byte values per display mode.
  const std::uint8_t acting[] = {3, 6, 14};
  for (const DisplayMode display : {DisplayMode::Color256, DisplayMode::PrimaryOnly,
                                    DisplayMode::SecondaryOnly, DisplayMode::Mixed}) {
    // Every byte value: the P and Q bits (7 and 6) are not part of the code.
    for (unsigned code = 0; code <= 0xFF; ++code) {
      // The listing is decided on the masked code, so 0x43 is skipped like 3 while 0x41 is tested
      // like 1.
      const unsigned six_bits = code & kGraphicsChannelsMask;
      const bool listed =
          std::find(std::begin(acting), std::end(acting), six_bits) != std::end(acting) ||
          (six_bits >= 16 && six_bits <= 63);
      if (listed) {
        continue;
      }
      DisplayState state;
      color256_scene(state);
      // Set after the scene, which itself selects Color256. Write mode Both stays in force, so the
      // packs are not ignored merely because of NoWrite.
      state.display_mode = display;
      const DisplayState before = state;
      PackData data;
      data.fill(0x21);
      EXPECT_FALSE(run_pack(state, extended_pack(static_cast<std::uint8_t>(code), data)))
          << "code " << code;
      EXPECT_EQ(first_difference(state, before), "") << "code " << code;
    }
  }
}

TEST(Color256GraphicsTest, UnlistedGraphicsCodesAreIgnored) {
  const std::uint8_t routed[] = {1, 2, 6, 20, 24, 30, 31, 38};
  // The eight graphics codes that may act; the other 56, with their P and Q variants, make 224
  // byte values that must do nothing.
  for (unsigned code = 0; code <= 0xFF; ++code) {
    const unsigned six_bits = code & kGraphicsChannelsMask;  // without the P and Q bits
    if (std::find(std::begin(routed), std::end(routed), six_bits) != std::end(routed)) {
      continue;
    }
    DisplayState state;
    color256_scene(state);
    const DisplayState before = state;
    PackData data;
    data.fill(0x21);
    EXPECT_FALSE(run_pack(state, graphics_pack(static_cast<std::uint8_t>(code), data)))
        << "code " << code;
    EXPECT_EQ(first_difference(state, before), "") << "code " << code;
  }
}

// The 256-colour table is built from pieces and put into effect as a whole.
TEST(Color256TableTest, LoadsThenLowBitsThenMemoryControlGive252) {
  // Follows entries 16 to 18 through the whole path. The load gives each {15, 0, 8} << 2 = {60, 0,
  // 32}; the low bits make entry 16 {63, 0, 32} and entry 17 {63, 3, 35}, while entry 18 gets
  // zeros. Times 4, that is {252, 0, 128}, {252, 12, 140} and {240, 0, 128}.
  DisplayState state;
  EXPECT_TRUE(run_pack(state, memory_control(3, 0)));
  EXPECT_FALSE(run_pack(state, load_color_table_256(2, eight_of(Rgb{15, 0, 8}))));
  PackData low{};
  low[0] = 0x30;  // entry 16: red low bits 3
  low[1] = 0x3F;  // entry 17: all low bits 3
  EXPECT_FALSE(run_pack(state, load_color_low_bits(1, low)));
  EXPECT_EQ(state.palette_256_rgb[16], Rgb{});  // not in effect yet
  // The modes are the same as before, so this returns true only because the loaded table has moved
  // ahead of the effective one.
  EXPECT_TRUE(run_pack(state, memory_control(3, 0)));
  EXPECT_EQ(state.palette_256_rgb[16], (Rgb{252, 0, 128}));
  EXPECT_EQ(state.palette_256_rgb[17], (Rgb{252, 12, 140}));
  EXPECT_EQ(state.palette_256_rgb[18], (Rgb{240, 0, 128}));
  // Nothing was loaded since the last MemoryControl, so the same pack no longer counts.
  EXPECT_FALSE(run_pack(state, memory_control(3, 0)));
}

}  // namespace
}  // namespace tilegrab::testing
