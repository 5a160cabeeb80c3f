// operand_fields.hpp - where instructions find their operands in the sixteen data bytes
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/pixel_memory.hpp"
#include "decoder/rgb.hpp"

namespace tilegrab {

// A 4-bit colour index (presets, tile block colours).
inline constexpr std::uint8_t kColorIndexMask = 0x0F;
// MemoryPreset and BorderPreset: the colour is data[0].
inline constexpr std::size_t kPresetColorByte = 0;

// Tile block: data[0] and data[1] hold colour0 and colour1 in bits 0-3 and two channel bits each
// in bits 4-5 (data[0] the high pair); data[2] the row, data[3] the column, data[4..15] the rows.
inline constexpr std::size_t kTileColor0Byte = 0;
inline constexpr std::size_t kTileColor1Byte = 1;
inline constexpr std::size_t kTileRowByte = 2;
inline constexpr std::size_t kTileColumnByte = 3;
inline constexpr std::size_t kTilePatternFirstByte = 4;
inline constexpr unsigned kChannelBitsShift = 4;
inline constexpr std::uint8_t kChannelBitsMask = 0x03;
inline constexpr unsigned kChannelHighBitsWeight = 4;
inline constexpr std::uint8_t kTileRowMask = 0x1F;
inline constexpr std::uint8_t kTileColumnMask = 0x3F;

// Scrolls: data[0] the fill colour, data[1] the horizontal and data[2] the vertical field.
inline constexpr std::size_t kScrollColorByte = 0;
inline constexpr std::size_t kScrollHorizontalByte = 1;
inline constexpr std::size_t kScrollVerticalByte = 2;
inline constexpr unsigned kScrollCommandShift = 4;
inline constexpr std::uint8_t kScrollCommandMask = 0x03;
inline constexpr std::uint8_t kHorizontalOffsetMask = 0x07;
inline constexpr std::uint8_t kVerticalOffsetMask = 0x0F;
// Scroll commands: 1 moves the picture one tile right (or down) by moving the origin back, 2
// left (or up) by moving it on; 0 and 3 keep it.
inline constexpr std::uint8_t kScrollRightOrDown = 1;
inline constexpr std::uint8_t kScrollLeftOrUp = 2;

// MemoryControl: data[0] bits 0-1 are the write mode, bits 2-3 the display mode.
inline constexpr std::uint8_t kWriteModeMask = 0x03;
inline constexpr unsigned kDisplayModeShift = 2;
inline constexpr std::uint8_t kDisplayModeMask = 0x03;

// Colour loads: eight 12-bit colours in pairs of bytes, hi = data[2i], lo = data[2i + 1]:
// hi bits 2-5 red, hi bits 0-1 and lo bits 4-5 green, lo bits 0-3 blue.
inline constexpr unsigned kHiRedShift = 2;
inline constexpr std::uint8_t kComponent4Mask = 0x0F;
inline constexpr std::uint8_t kHiGreenBitsMask = 0x03;
inline constexpr unsigned kHiGreenShift = 2;
inline constexpr unsigned kLoGreenShift = 4;
inline constexpr std::uint8_t kLoGreenBitsMask = 0x03;

// One colour of a colour load, from its two bytes; 4 bits per component, bits 6-7 ignored.
inline Rgb decode_load_color(std::uint8_t hi, std::uint8_t lo) {
  return Rgb{
      static_cast<std::uint8_t>((hi >> kHiRedShift) & kComponent4Mask),
      static_cast<std::uint8_t>(((hi & kHiGreenBitsMask) << kHiGreenShift) |
                                ((lo >> kLoGreenShift) & kLoGreenBitsMask)),
      static_cast<std::uint8_t>(lo & kComponent4Mask),
  };
}

// 256-colour table components are 6 bits: the colour loads give bits 2-5, LoadColorLowBits
// bits 0-1 (one data byte per entry: red in bits 4-5, green in 2-3, blue in 0-1).
inline constexpr std::uint8_t kComponent6Mask = 0x3F;
inline constexpr unsigned kLowBitsCount = 2;
inline constexpr std::uint8_t kLowBitsMask = 0x03;
inline constexpr std::uint8_t kHighBitsMask = 0x3C;
inline constexpr unsigned kLowRedShift = 4;
inline constexpr unsigned kLowGreenShift = 2;
inline constexpr unsigned kLowBlueShift = 0;
inline constexpr std::size_t kLowBitsEntries = 16;  // entries one LoadColorLowBits pack sets
// The 256-colour table in effect holds each 6-bit component times 4.
inline constexpr unsigned kComponent6To8Shift = 2;

}  // namespace tilegrab
