// instruction_codes.hpp - the instruction codes of graphics and extended graphics packs
#pragma once

#include <cstdint>

namespace tilegrab {

// Byte 1 of a graphics pack (command 0x09), its six graphics bits. Every other code is ignored.
namespace graphics_code {
inline constexpr std::uint8_t kMemoryPreset = 1;
inline constexpr std::uint8_t kBorderPreset = 2;
inline constexpr std::uint8_t kTileBlock = 6;
inline constexpr std::uint8_t kScrollPreset = 20;
inline constexpr std::uint8_t kScrollCopy = 24;
inline constexpr std::uint8_t kLoadColorTableLow = 30;   // palette entries 0-7
inline constexpr std::uint8_t kLoadColorTableHigh = 31;  // palette entries 8-15
inline constexpr std::uint8_t kTileBlockXor = 38;
}  // namespace graphics_code

// Byte 1 of an extended graphics pack (command 0x0A), its six graphics bits. Every other code is
// ignored.
namespace extended_code {
inline constexpr std::uint8_t kMemoryControl = 3;
inline constexpr std::uint8_t kTileBlock = 6;      // secondary plane, display mode Color256 only
inline constexpr std::uint8_t kTileBlockXor = 14;  // secondary plane, display mode Color256 only
// LoadColorTable256: code 16 + b loads entries 8b .. 8b + 7 of the 256-colour table.
inline constexpr std::uint8_t kLoadColorTable256First = 16;
inline constexpr std::uint8_t kLoadColorTable256Last = 47;
// Outside Color256 only the first two of those codes act, on the plane palettes (0-7, 8-15).
inline constexpr std::uint8_t kLoadPlaneColorTableLast = 17;
// LoadColorLowBits: code 48 + g sets the low bits of entries 16g .. 16g + 15.
inline constexpr std::uint8_t kLoadColorLowBitsFirst = 48;
inline constexpr std::uint8_t kLoadColorLowBitsLast = 63;
}  // namespace extended_code

}  // namespace tilegrab
