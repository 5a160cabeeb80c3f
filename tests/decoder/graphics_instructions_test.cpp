// graphics_instructions_test.cpp - single graphics packs on the 16-colour planes, family by
// family: presets, tile blocks, scrolls, colour-table loads, ignored codes and the write modes
#include <gtest/gtest.h>

#include "decoder_test_support.hpp"

namespace tilegrab::testing {
namespace {

// A plane scrolled and offset away from the start, with some pixels drawn.
void scrolled(DisplayState& state) {
  // The origins and offsets are all non-zero, in range and different from each other, so a pack
  // that clears or mixes up one of them shows in the comparison. The offsets 2 and 9 are repeated
  // by the scroll cases that expect no change, so keep those packs in step with these values.
  state.planes[P0].origin_row = 4;
  state.planes[P0].origin_column = 3;
  state.planes[P0].pixel_offset_x = 2;
  state.planes[P0].pixel_offset_y = 9;
  fill_tile(state.pixels[P0], 6, 8, 11);
}

// Every table of this file runs in mode cdg, which decodes graphics packs alone.
class GraphicsInstructionTest : public ::testing::TestWithParam<InstructionCase> {};

// Runs once per row of the five tables below. A row gives the name, the edit that prepares the
// state, the pack, the expected return value and the edit that turns the prepared state into the
// expected one. That last edit lists differences only, so kNoEdit means that the state stays as
// prepared.
TEST_P(GraphicsInstructionTest, GivesTheExpectedStateAndChanged) {
  check_instruction_case(GetParam(), DecodeMode::cdg);
}

// --- MemoryPreset and BorderPreset ---------------------------------------------------------

const InstructionCase kPresetCases[] = {
    {"MemoryPresetFillsEveryPixelAndClearsOffsetsOnly", scrolled, memory_preset(5), true,
     [](DisplayState& s) {
       // The origins 4 and 3 set by scrolled() are not mentioned here, so they must survive the
       // preset; only the pixels and the two offsets may differ.
       fill_all(s.pixels[P0], 5);
       s.planes[P0].pixel_offset_x = 0;
       s.planes[P0].pixel_offset_y = 0;
     }},
    {"MemoryPresetMasksTheColour", kNoEdit, memory_preset(0xF9), true,
     [](DisplayState& s) { fill_all(s.pixels[P0], 9); }},
    {"MemoryPresetThatChangesNoByteStillCounts", kNoEdit, memory_preset(0), true, kNoEdit},
    {"RepeatedMemoryPresetCountsAgain", [](DisplayState& s) { fill_all(s.pixels[P0], 12); },
     memory_preset(12), true, kNoEdit},
    {"BorderPresetSetsTheMaskedColour", kNoEdit, border_preset(0x37), true,
     [](DisplayState& s) { s.planes[P0].border_color = 7; }},
    {"BorderPresetWithTheSameColourIsUnchanged",
     [](DisplayState& s) { s.planes[P0].border_color = 7; }, border_preset(7), false, kNoEdit},
};
// gtest needs case names that are unique within one instantiation and made of letters, digits and
// underscores, because case_name turns them into test names.
INSTANTIATE_TEST_SUITE_P(Presets, GraphicsInstructionTest, ::testing::ValuesIn(kPresetCases),
                         case_name);

// --- TileBlock and TileBlockXor ------------------------------------------------------------

PackBytes tile_at(std::uint8_t row, std::uint8_t column, std::uint8_t channel = 0) {
  // With the full pattern each of the tile's pixels takes colour1, so a drawn tile is expected as
  // plain 12 and colour 3 must not appear. Row and column go in as given, which lets cases pass
  // values wider than their fields, such as 0x25.
  return tile_block({.color0 = 3,
                     .color1 = 12,
                     .row = row,
                     .column = column,
                     .pattern = kFullPattern,
                     .channel = channel});
}

// Pattern 0b100110 in every row: columns 0, 3 and 4 take colour1, the others colour0.
void striped(PixelMemory& pixels, std::size_t row, std::size_t column, std::uint8_t color0,
             std::uint8_t color1) {
  // Builds the expected tile pixel by pixel without going through a pattern byte, so a decoder
  // that reads the bits in the wrong order does not match it. Row and column are places in pixel
  // memory, with no origin added.
  for (std::size_t y = 0; y < kTileHeight; ++y) {
    for (std::size_t x = 0; x < kTileWidth; ++x) {
      const bool set = x == 0 || x == 3 || x == 4;
      set_color_index(pixels, row, column, y, x, set ? color1 : color0);
    }
  }
}
// Bit 5 is the leftmost pixel, so bit b lands in column 5 - b: the set bits 5, 2 and 1 give
// columns 0, 3 and 4. striped() has these columns written out, so the two must change together.
constexpr std::uint8_t kStripes = 0b100110;
// The colour the XOR cases' tile holds before the block is drawn on it.
constexpr std::uint8_t kXorBase = 10;

// Positions are masked first and checked afterwards: row 0x25 is 37, which keeps 5 in five bits
// and is drawn, while row 18 fits the mask but lies past row 17 and draws nothing instead of
// wrapping. Likewise column 0x43 becomes 3 and column 50 is dropped. In the XOR cases the base 10
// becomes 10 ^ 3 = 9 under clear bits and 10 ^ 6 = 12 under set bits. A drawn block counts as a
// change even when no pixel gets a new value.
const InstructionCase kTileBlockCases[] = {
    {"FullPatternGivesColourOne", kNoEdit, tile_at(2, 3), true, tile_of(P0, 2, 3, 12)},
    {"PatternBitsChooseBetweenTheColours", tile_of(P0, 9, 40, 15),
     tile_block(
         {.color0 = 6, .color1 = 9, .row = 9, .column = 40, .pattern = pattern_of(kStripes)}),
     true, [](DisplayState& s) { striped(s.pixels[P0], 9, 40, 6, 9); }},
    {"PatternBitsSixAndSevenAreIgnored", kNoEdit,
     tile_block(
         {.color0 = 6, .color1 = 9, .row = 1, .column = 1, .pattern = pattern_of(0xC0 | kStripes)}),
     true, [](DisplayState& s) { striped(s.pixels[P0], 1, 1, 6, 9); }},
    {"EachRowHasItsOwnPattern", kNoEdit,
     tile_block({.color0 = 0,
                 .color1 = 1,
                 .row = 0,
                 .column = 0,
                 .pattern = {0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}}),
     true,
     [](DisplayState& s) {
       // 0x20 is bit 5 of the first pattern byte, the top left pixel; 0x01 is bit 0 of the
       // twelfth, the bottom right pixel. The two corners together catch a flip along either axis.
       set_color_index(s.pixels[P0], 0, 0, 0, 0, 1);
       set_color_index(s.pixels[P0], 0, 0, 11, 5, 1);
     }},
    {"LastRowAndColumnAreDrawn", kNoEdit, tile_at(17, 49), true, tile_of(P0, 17, 49, 12)},
    {"RowEighteenDrawsNothing", kNoEdit, tile_at(18, 3), false, kNoEdit},
    {"RowIsMaskedToFiveBits", kNoEdit, tile_at(0x25, 3), true, tile_of(P0, 5, 3, 12)},
    {"ColumnFiftyDrawsNothing", kNoEdit, tile_at(2, 50), false, kNoEdit},
    {"ColumnIsMaskedToSixBits", kNoEdit, tile_at(2, 0x43), true, tile_of(P0, 2, 3, 12)},
    {"ChannelOneIsDrawn", kNoEdit, tile_at(2, 3, 1), true, tile_of(P0, 2, 3, 12)},
    {"ChannelTwoIsIgnored", kNoEdit, tile_at(2, 3, 2), false, kNoEdit},
    {"ChannelFourIsIgnored", kNoEdit, tile_at(2, 3, 4), false, kNoEdit},
    {"AnEnabledChannelIsDrawn", [](DisplayState& s) { s.planes[P0].channel_enabled[13] = 1; },
     tile_at(2, 3, 13), true, tile_of(P0, 2, 3, 12)},
    {"PositionIsRelativeToTheOrigins",
     [](DisplayState& s) {
       // The pack's position is added to the origin and wrapped at 18 rows and 50 columns: (10 +
       // 9) mod 18 = 1 and (45 + 7) mod 50 = 2.
       s.planes[P0].origin_row = 10;
       s.planes[P0].origin_column = 45;
     },
     tile_at(9, 7), true, tile_of(P0, 1, 2, 12)},
    {"XorWithColourZeroChangesNoPixelButCounts", tile_of(P0, 4, 4, kXorBase),
     tile_block({.color0 = 0, .color1 = 0, .row = 4, .column = 4, .pattern = pattern_of(kStripes)},
                true),
     true, kNoEdit},
    {"XorCombinesEachPixelWithItsColour", tile_of(P0, 4, 4, kXorBase),
     tile_block({.color0 = 3, .color1 = 6, .row = 4, .column = 4, .pattern = pattern_of(kStripes)},
                true),
     true, [](DisplayState& s) { striped(s.pixels[P0], 4, 4, kXorBase ^ 3, kXorBase ^ 6); }},
    {"XorOnADisabledChannelIsIgnored", tile_of(P0, 4, 4, kXorBase),
     tile_block({.color0 = 3, .color1 = 6, .row = 4, .column = 4, .channel = 7}, true), false,
     kNoEdit},
};
INSTANTIATE_TEST_SUITE_P(TileBlocks, GraphicsInstructionTest, ::testing::ValuesIn(kTileBlockCases),
                         case_name);

// --- ScrollPreset and ScrollCopy -----------------------------------------------------------

StateEdit origins(std::uint64_t row, std::uint64_t column) {
  // Captures by value, because the edit is run when the test runs, long after the arguments of
  // this call are gone.
  return [=](DisplayState& s) {
    s.planes[P0].origin_row = row;
    s.planes[P0].origin_column = column;
  };
}

// Sets all four scroll fields, since a scroll pack stores its offsets along with any move of the
// origin; a pack that leaves the offsets out is expected to store 0 for both.
StateEdit expect_scroll(std::uint64_t row, std::uint64_t column, std::uint64_t offset_x,
                        std::uint64_t offset_y) {
  return [=](DisplayState& s) {
    s.planes[P0].origin_row = row;
    s.planes[P0].origin_column = column;
    s.planes[P0].pixel_offset_x = offset_x;
    s.planes[P0].pixel_offset_y = offset_y;
  };
}

// The column is counted in pixel memory, not on the screen, so the origin plays no part in which
// tiles are filled.
void fill_memory_column(PixelMemory& pixels, std::size_t column, std::uint8_t color) {
  for (std::size_t row = 0; row < kTileRows; ++row) {
    fill_tile(pixels, row, column, color);
  }
}

void fill_memory_row(PixelMemory& pixels, std::size_t row, std::uint8_t color) {
  for (std::size_t column = 0; column < kTileColumns; ++column) {
    fill_tile(pixels, row, column, color);
  }
}

// Command 1 lowers the origin and command 2 raises it, wrapping at 50 columns and 18 rows; 0 and 3
// leave it alone. In CopyIgnoresTheOtherBits the second byte holds command 2 in bits 5-4 and
// offset 3 in bits 2-0, so the column goes from 0 to 1; the third holds command 1 and offset 4 in
// bits 3-0, so the row goes from 0 to 17. The remaining bits are set and must have no effect.
const InstructionCase kScrollCases[] = {
    {"CopyWithNoCommandAndTheSameOffsetsIsUnchanged", [](DisplayState& s) { scrolled(s); },
     scroll_copy({.horizontal_offset = 2, .vertical_offset = 9}), false, kNoEdit},
    {"CopyClampsOffsetsSevenAndFifteen", kNoEdit,
     scroll_copy({.horizontal_offset = 7, .vertical_offset = 15}), true,
     expect_scroll(0, 0, 5, 11)},
    {"CopyStoresOffsetsInRange", kNoEdit,
     scroll_copy({.horizontal_offset = 5, .vertical_offset = 11}), true,
     expect_scroll(0, 0, 5, 11)},
    {"CopyRightAtColumnZeroWrapsTo49", kNoEdit, scroll_copy({.horizontal_command = 1}), true,
     expect_scroll(0, 49, 0, 0)},
    {"CopyLeftAtColumn49WrapsToZero", origins(0, 49), scroll_copy({.horizontal_command = 2}), true,
     expect_scroll(0, 0, 0, 0)},
    {"CopyDownAtRowZeroWrapsTo17", kNoEdit, scroll_copy({.vertical_command = 1}), true,
     expect_scroll(17, 0, 0, 0)},
    {"CopyUpAtRow17WrapsToZero", origins(17, 0), scroll_copy({.vertical_command = 2}), true,
     expect_scroll(0, 0, 0, 0)},
    {"CopyCommandThreeKeepsTheOrigins", origins(5, 6),
     scroll_copy({.horizontal_command = 3, .vertical_command = 3}), false, kNoEdit},
    {"CopyIgnoresTheOtherBits", kNoEdit,
     graphics_pack(kScrollCopyCode, {0x0F, 0xC8 | 0x20 | 0x03, 0xC0 | 0x10 | 0x04}), true,
     expect_scroll(17, 1, 3, 4)},
    {"CopyNeverWritesPixels", [](DisplayState& s) { fill_tile(s.pixels[P0], 0, 0, 4); },
     scroll_copy({.color = 9, .horizontal_command = 2, .vertical_command = 1}), true,
     expect_scroll(17, 1, 0, 0)},
    {"PresetLeftAtColumnZeroFillsColumnZero", kNoEdit,
     scroll_preset({.color = 6, .horizontal_command = 2}), true,
     [](DisplayState& s) {
       // Scrolling left fills the old origin column. With the origin now at 1, memory column 0 is
       // the last of the 50, (1 + 49) mod 50 = 0, which is the one that wrapped round to the right
       // edge.
       expect_scroll(0, 1, 0, 0)(s);
       fill_memory_column(s.pixels[P0], 0, 6);
     }},
    {"PresetRightAtColumnZeroFillsColumn49", kNoEdit,
     scroll_preset({.color = 6, .horizontal_command = 1}), true,
     [](DisplayState& s) {
       // Scrolling right fills the new origin column instead, the one that arrives at the left
       // edge.
       expect_scroll(0, 49, 0, 0)(s);
       fill_memory_column(s.pixels[P0], 49, 6);
     }},
    {"PresetUpAtRowZeroFillsRowZero", kNoEdit,
     scroll_preset({.color = 0x1A, .vertical_command = 2}), true,
     [](DisplayState& s) {
       // The colour 0x1A keeps its low four bits, 10. As with a left scroll, the row filled is the
       // old origin row.
       expect_scroll(1, 0, 0, 0)(s);
       fill_memory_row(s.pixels[P0], 0, 10);
     }},
    {"PresetDownAtRowZeroFillsRow17", kNoEdit, scroll_preset({.color = 10, .vertical_command = 1}),
     true,
     [](DisplayState& s) {
       expect_scroll(17, 0, 0, 0)(s);
       fill_memory_row(s.pixels[P0], 17, 10);
     }},
    {"PresetInBothAxesFillsAColumnAndARow", origins(7, 5),
     scroll_preset({.color = 3,
                    .horizontal_command = 2,
                    .horizontal_offset = 1,
                    .vertical_command = 2,
                    .vertical_offset = 2}),
     true,
     [](DisplayState& s) {
       // Both fills follow the origins held before the pack, 7 and 5, while the stored origins are
       // already 8 and 6. The tile where row and column cross gets the same colour from either
       // fill.
       expect_scroll(8, 6, 1, 2)(s);
       fill_memory_column(s.pixels[P0], 5, 3);
       fill_memory_row(s.pixels[P0], 7, 3);
     }},
    {"PresetWithNoCommandFillsNothing", scrolled,
     scroll_preset({.color = 3, .horizontal_offset = 2, .vertical_offset = 9}), false, kNoEdit},
    {"PresetWithColourZeroOverZeroPixelsStillCounts", kNoEdit,
     scroll_preset({.color = 0, .vertical_command = 2}), true, expect_scroll(1, 0, 0, 0)},
};
INSTANTIATE_TEST_SUITE_P(Scrolls, GraphicsInstructionTest, ::testing::ValuesIn(kScrollCases),
                         case_name);

// --- LoadColorTableLow and LoadColorTableHigh ----------------------------------------------

// hi 0x3A, lo 0x25: red 0b1110, green 0b10 then 0b10, blue 0b0101; bits 6-7 set in the second.
const PackData kRawColors{0x3A, 0x25, 0xFA, 0xE5};

const InstructionCase kPaletteCases[] = {
    {"LowLoadsEntriesZeroToSeven", kNoEdit, load_color_table_low(kRamp), true,
     palette_from(P0, 0, kRamp)},
    {"HighLoadsEntriesEightToFifteen", kNoEdit, load_color_table_high(kRamp), true,
     palette_from(P0, 8, kRamp)},
    {"ColoursAreTwelveBitsInTwoBytes", kNoEdit, graphics_pack(kLoadColorTableLowCode, kRawColors),
     true,
     [](DisplayState& s) {
       // Green is split over the two bytes: 10 from the first and 10 from the second make 1010,
       // which is 10. The second pair differs only in bits 6-7 and must give the same colour. The
       // other six entries are loaded from zero bytes and stay as they were.
       s.planes[P0].palette[0] = Rgb{14, 10, 5};
       s.planes[P0].palette[1] = Rgb{14, 10, 5};
     }},
    {"LoadOfTheEntriesHeldIsUnchanged", palette_from(P0, 8, kRamp), load_color_table_high(kRamp),
     false, kNoEdit},
    {"LoadChangingOneComponentCounts",
     [](DisplayState& s) {
       // The ramp has to be loaded first, as it would overwrite the 9. The pack then brings the
       // blue of entry 7 back to 8, the single component that differs.
       palette_from(P0, 0, kRamp)(s);
       s.planes[P0].palette[7].blue = 9;
     },
     load_color_table_low(kRamp), true, [](DisplayState& s) { s.planes[P0].palette[7].blue = 8; }},
};
INSTANTIATE_TEST_SUITE_P(Palettes, GraphicsInstructionTest, ::testing::ValuesIn(kPaletteCases),
                         case_name);

// --- The write modes outside Color256 ------------------------------------------------------

void plane_one_elsewhere(DisplayState& s) {
  // Plane 0 keeps its default origin, so one pack lands in different places: a tile at (1, 1) goes
  // to (1, 1) on plane 0 and to (3, 21) on plane 1. Channel 2 is enabled on plane 1 alone.
  s.planes[P1].origin_row = 2;
  s.planes[P1].origin_column = 20;
  s.planes[P1].channel_enabled[2] = 1;
}

// The write mode decides which planes a pack reaches, whatever the display mode shows. With Both,
// each plane works from its own state, and the pack counts as a change as soon as one of them
// reports one.
const InstructionCase kWriteModeCases[] = {
    {"NoWriteTileBlockIsUnchanged", modes(WriteMode::NoWrite, DisplayMode::PrimaryOnly),
     tile_at(2, 3), false, kNoEdit},
    {"NoWriteMemoryPresetIsUnchanged", modes(WriteMode::NoWrite, DisplayMode::SecondaryOnly),
     memory_preset(4), false, kNoEdit},
    {"NoWriteScrollIsUnchanged", modes(WriteMode::NoWrite, DisplayMode::Mixed),
     scroll_copy({.horizontal_command = 2, .vertical_offset = 3}), false, kNoEdit},
    {"SecondaryDrawsOnPlaneOneEvenWhenHidden",
     modes(WriteMode::Secondary, DisplayMode::PrimaryOnly), tile_at(2, 3), true,
     tile_of(P1, 2, 3, 12)},
    {"SecondaryPaletteLoadCountsWhenHidden", modes(WriteMode::Secondary, DisplayMode::PrimaryOnly),
     load_color_table_low(kRamp), true, palette_from(P1, 0, kRamp)},
    {"BothDrawAtEachPlanesOwnOrigin",
     modes(WriteMode::Both, DisplayMode::Mixed, plane_one_elsewhere), tile_at(1, 1), true,
     [](DisplayState& s) {
       tile_of(P0, 1, 1, 12)(s);
       tile_of(P1, 3, 21, 12)(s);
     }},
    {"BothDrawOnlyWhereTheChannelIsEnabled",
     modes(WriteMode::Both, DisplayMode::Mixed, plane_one_elsewhere), tile_at(1, 1, 2), true,
     tile_of(P1, 3, 21, 12)},
    {"BothScrollEachPlaneFromItsOwnOrigin",
     modes(WriteMode::Both, DisplayMode::Mixed, plane_one_elsewhere),
     scroll_copy({.horizontal_command = 1, .vertical_command = 2}), true,
     [](DisplayState& s) {
       // Plane 0 goes from (0, 0) to row 1 and, by wrapping, column 49; plane 1 goes from (2, 20)
       // to (3, 19).
       s.planes[P0].origin_row = 1;
       s.planes[P0].origin_column = 49;
       s.planes[P1].origin_row = 3;
       s.planes[P1].origin_column = 19;
     }},
    {"BothBorderPresetUnchangedWhenBothHoldIt",
     modes(WriteMode::Both, DisplayMode::Mixed,
           [](DisplayState& s) {
             s.planes[P0].border_color = 4;
             s.planes[P1].border_color = 4;
           }),
     border_preset(4), false, kNoEdit},
    {"BothBorderPresetCountsWhenOnePlaneChanges",
     modes(WriteMode::Both, DisplayMode::Mixed,
           [](DisplayState& s) { s.planes[P0].border_color = 4; }),
     border_preset(4), true, [](DisplayState& s) { s.planes[P1].border_color = 4; }},
};
INSTANTIATE_TEST_SUITE_P(WriteModes, GraphicsInstructionTest, ::testing::ValuesIn(kWriteModeCases),
                         case_name);

// Codes outside the instruction set do nothing, whatever their operands; the P and Q bits
// (7 and 6) are not part of the code.
TEST(GraphicsCodesTest, EveryOtherCodeIsIgnored) {
  const std::uint8_t executed[] = {1, 2, 6, 20, 24, 30, 31, 38};
  // The counter is wider than a byte because a std::uint8_t would wrap from 0xFF to 0 and the loop
  // would not end.
  for (unsigned code = 0; code <= 0xFF; ++code) {
    // Each executed code is skipped in all four settings of bits 7 and 6, for example 0x41 as code
    // 1, which leaves 224 of the 256 byte values to run.
    const unsigned six_bits = code & kGraphicsChannelsMask;
    if (std::find(std::begin(executed), std::end(executed), six_bits) != std::end(executed)) {
      continue;
    }
    for (const WriteMode write : {WriteMode::Primary, WriteMode::Both}) {
      DisplayState state;
      scrolled(state);
      state.write_mode = write;
      // Copied after the set-up and before the pack, so it is the state that must come back
      // untouched. The return value and the state are checked separately, as a pack could alter a
      // field and still report no change.
      const DisplayState before = state;
      PackData data;
      data.fill(0x21);  // every operand field non-zero and in range
      EXPECT_FALSE(run_pack(state, graphics_pack(static_cast<std::uint8_t>(code), data)))
          << "code " << code;
      EXPECT_EQ(first_difference(state, before), "") << "code " << code;
    }
  }
}

}  // namespace
}  // namespace tilegrab::testing
