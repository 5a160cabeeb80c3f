// display_state_test.cpp - the tile memory layout, the initial state, the dispatch rule and
// independent copies
#include "decoder/display_state.hpp"

#include <gtest/gtest.h>

#include "decoder_test_support.hpp"

namespace tilegrab::testing {
namespace {

TEST(PixelMemoryTest, ColumnZeroIsBitFiveAndBitPlaneKIsIndexBitK) {
  PixelMemory pixels;
  const std::size_t tile_row = 7;
  const std::size_t tile_column = 31;
  const std::size_t pixel_row = 4;
  const std::size_t tile_start = tile_row * kTileRowBytes + tile_column * kTileBytes;
  // Bit-plane 0 holds pixel column 0 (bit 5), bit-plane 3 pixel column 5 (bit 0).
  pixels.bytes[tile_start + 0 * kTileHeight + pixel_row] = 0x20;
  pixels.bytes[tile_start + 3 * kTileHeight + pixel_row] = 0x01;
  // Bit-planes 1 and 2 give pixel column 2 (bit 3) the index 6.
  pixels.bytes[tile_start + 1 * kTileHeight + pixel_row] = 0x08;
  pixels.bytes[tile_start + 2 * kTileHeight + pixel_row] = 0x08;

  EXPECT_EQ(pixels.color_index(tile_row, tile_column, pixel_row, 0), 1);
  EXPECT_EQ(pixels.color_index(tile_row, tile_column, pixel_row, 5), 8);
  EXPECT_EQ(pixels.color_index(tile_row, tile_column, pixel_row, 2), 6);
  EXPECT_EQ(pixels.color_index(tile_row, tile_column, pixel_row, 1), 0);
  EXPECT_EQ(pixels.color_index(tile_row, tile_column, pixel_row + 1, 0), 0);
  EXPECT_EQ(pixels.color_index(tile_row, tile_column + 1, pixel_row, 0), 0);
}

TEST(DisplayStateTest, StartsBlackOnPlaneZeroWithChannelsZeroAndOne) {
  const DisplayState state;
  EXPECT_EQ(state.write_mode, WriteMode::Primary);
  EXPECT_EQ(state.display_mode, DisplayMode::PrimaryOnly);
  for (const PlaneState& plane : state.planes) {
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
      EXPECT_EQ(plane.channel_enabled[channel], channel < 2 ? 1 : 0) << "channel " << channel;
    }
    EXPECT_EQ(plane.border_color, 0U);
    EXPECT_EQ(plane.pixel_offset_x + plane.pixel_offset_y, 0U);
    EXPECT_EQ(plane.origin_column + plane.origin_row, 0U);
    for (const Rgb& entry : plane.palette) {
      EXPECT_EQ(entry, Rgb{});
    }
    EXPECT_EQ(plane.pixels_changed, 0);
  }
  for (const PixelMemory& pixels : state.pixels) {
    EXPECT_EQ(pixels, PixelMemory{});
  }
  for (std::size_t i = 0; i < kPalette256Size; ++i) {
    EXPECT_EQ(state.palette_256[i], Rgb{});
    EXPECT_EQ(state.palette_256_rgb[i], Rgb{});
  }
}

// The command's six graphics bits decide (bits 7 and 6 are the P and Q channels), and extended
// packs count only in mode cdeg.
TEST(DispatchTest, TakesCommandsNineAndTenAndTenOnlyInCdeg) {
  struct DispatchCase {
    std::uint8_t command;
    DecodeMode mode;
    bool decoded;
  };
  const DispatchCase cases[] = {
      {0x09, DecodeMode::cdg, true},   {0x09, DecodeMode::cdeg, true},
      {0x0A, DecodeMode::cdg, false},  {0x0A, DecodeMode::cdeg, true},
      {0x49, DecodeMode::cdg, true},   {0x89, DecodeMode::cdeg, true},
      {0xC9, DecodeMode::cdg, true},   {0x4A, DecodeMode::cdeg, true},
      {0x8A, DecodeMode::cdg, false},  {0xCA, DecodeMode::cdeg, true},
      {0x19, DecodeMode::cdeg, false}, {0x1A, DecodeMode::cdeg, false},
      {0x00, DecodeMode::cdeg, false}, {0x08, DecodeMode::cdeg, false},
      {0xC0, DecodeMode::cdeg, false},
  };
  for (const DispatchCase& row : cases) {
    // MemoryPreset (code 1) always counts as changed; extended code 1 is ignored, so the
    // extended pack is a MemoryControl (code 3) switching to Mixed.
    const bool extended = (row.command & 0x3F) == kExtendedGraphicsCommand;
    const PackBytes pack = extended ? raw_pack(row.command, kMemoryControlCode, {0x0F})
                                    : raw_pack(row.command, kMemoryPresetCode, {0x05});
    DisplayState state;
    EXPECT_EQ(run_pack(state, pack, row.mode), row.decoded)
        << "command " << int{row.command} << " in mode " << int(row.mode);
    EXPECT_EQ(state == DisplayState{}, !row.decoded) << "command " << int{row.command};
  }
}

// A pack with the P and Q bits (7 and 6) set in its command or instruction byte decodes exactly
// like its twin with them cleared, whatever the state it meets: some rips keep those bits.
TEST(DispatchTest, PAndQBitsOfCommandAndInstructionAreIgnored) {
  struct TwinCase {
    const char* what;
    PackBytes pack;
  };
  const TwinCase cases[] = {
      {"memory preset", memory_preset(4)},
      {"border preset", border_preset(9)},
      {"tile block",
       tile_block(
           {.color0 = 2, .color1 = 7, .row = 3, .column = 5, .pattern = pattern_of(0b101101)})},
      {"tile block xor",
       tile_block(
           {.color0 = 1, .color1 = 6, .row = 3, .column = 5, .pattern = pattern_of(0b011010)},
           true)},
      {"scroll preset", scroll_preset({.color = 3, .horizontal_command = 2, .vertical_offset = 5})},
      {"scroll copy", scroll_copy({.horizontal_offset = 4, .vertical_command = 1})},
      {"colour table low", load_color_table_low(kRamp)},
      {"colour table high", load_color_table_high(kRamp)},
      {"memory control", memory_control(3, 0)},
      {"extended tile block",
       extended_tile_block(
           {.color0 = 5, .color1 = 11, .row = 2, .column = 9, .pattern = kFullPattern})},
      {"256-colour load", load_color_table_256(2, kRamp)},
      {"colour low bits", load_color_low_bits(0, {0x3F, 0x15, 0x2A})},
  };
  constexpr std::uint8_t kPAndQ[] = {0x40, 0x80, 0xC0};
  constexpr std::size_t kCommandByte = 0;
  constexpr std::size_t kInstructionByte = 1;
  // A state with a palette and a drawn tile, so that XOR, scrolls and presets have work to do.
  DisplayState start;
  run_pack(start, load_color_table_low(kRamp));
  run_pack(start,
           tile_block({.color0 = 1, .color1 = 3, .row = 3, .column = 5, .pattern = kFullPattern}));
  for (const DecodeMode mode : {DecodeMode::cdg, DecodeMode::cdeg}) {
    for (const TwinCase& row : cases) {
      DisplayState cleared = start;
      const bool cleared_changed = run_pack(cleared, row.pack, mode);
      for (const std::size_t byte : {kCommandByte, kInstructionByte}) {
        for (const std::uint8_t bits : kPAndQ) {
          PackBytes marked = row.pack;
          marked[byte] |= bits;
          DisplayState state = start;
          EXPECT_EQ(run_pack(state, marked, mode), cleared_changed)
              << row.what << ", byte " << byte << " | " << int{bits} << ", mode " << int(mode);
          EXPECT_EQ(first_difference(state, cleared), "")
              << row.what << ", byte " << byte << " | " << int{bits} << ", mode " << int(mode);
        }
      }
    }
  }
}

// Screen tiles are shown from the memory tiles at the origins, wrapping at 18 rows and 50 columns.
TEST(DisplayStateTest, ScreenTilesWrapAroundTheOrigins) {
  DisplayState state;
  state.planes[kPrimaryPlane].origin_row = 17;
  state.planes[kPrimaryPlane].origin_column = 49;
  run_pack(state, tile_block({.color1 = 7, .row = 0, .column = 0, .pattern = kFullPattern}));
  run_pack(state, tile_block({.color1 = 9, .row = 1, .column = 1, .pattern = kFullPattern}));
  EXPECT_TRUE(tile_is(state.pixels[kPrimaryPlane], 17, 49, 7));
  EXPECT_TRUE(tile_is(state.pixels[kPrimaryPlane], 0, 0, 9));
}

}  // namespace
}  // namespace tilegrab::testing
