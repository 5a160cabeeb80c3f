// pack_builder.hpp - readable ways to make packs and pack files for tests
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "decoder/pack.hpp"
#include "decoder/rgb.hpp"

namespace tilegrab::testing {

using PackBytes = std::array<std::uint8_t, kPackBytes>;
using PackData = std::array<std::uint8_t, kPackDataBytes>;
using TilePattern = std::array<std::uint8_t, 12>;  // one 6-bit row pattern per pixel row

// Graphics instruction codes.
inline constexpr std::uint8_t kMemoryPresetCode = 1;
inline constexpr std::uint8_t kBorderPresetCode = 2;
inline constexpr std::uint8_t kTileBlockCode = 6;
inline constexpr std::uint8_t kScrollPresetCode = 20;
inline constexpr std::uint8_t kScrollCopyCode = 24;
inline constexpr std::uint8_t kLoadColorTableLowCode = 30;
inline constexpr std::uint8_t kLoadColorTableHighCode = 31;
inline constexpr std::uint8_t kTileBlockXorCode = 38;
// Extended graphics instruction codes.
inline constexpr std::uint8_t kMemoryControlCode = 3;
inline constexpr std::uint8_t kExtendedTileBlockCode = 6;
inline constexpr std::uint8_t kExtendedTileBlockXorCode = 14;
inline constexpr std::uint8_t kLoadColorTable256FirstCode = 16;
inline constexpr std::uint8_t kLoadColorLowBitsFirstCode = 48;

// A pack with any command byte, instruction code and operands.
PackBytes raw_pack(std::uint8_t command, std::uint8_t instruction, const PackData& data = {});
inline PackBytes graphics_pack(std::uint8_t instruction, const PackData& data = {}) {
  return raw_pack(kGraphicsCommand, instruction, data);
}
inline PackBytes extended_pack(std::uint8_t instruction, const PackData& data = {}) {
  return raw_pack(kExtendedGraphicsCommand, instruction, data);
}
// A pack that no mode decodes.
inline PackBytes empty_pack() {
  return PackBytes{};
}

PackBytes memory_preset(std::uint8_t color);
PackBytes border_preset(std::uint8_t color);

struct TileBlockFields {
  std::uint8_t color0 = 0;
  std::uint8_t color1 = 0;
  std::uint8_t row = 0;     // written to data[2] as given (no masking)
  std::uint8_t column = 0;  // written to data[3] as given (no masking)
  TilePattern pattern{};
  std::uint8_t channel = 0;  // 0-15
};
PackBytes tile_block(const TileBlockFields& fields, bool xor_mode = false);
// Same fields, sent as an extended pack (codes 6 and 14).
PackBytes extended_tile_block(const TileBlockFields& fields, bool xor_mode = false);
// A pattern with every pixel of every row set.
inline constexpr TilePattern kFullPattern{0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                                          0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};

struct ScrollFields {
  std::uint8_t color = 0;               // ScrollPreset only
  std::uint8_t horizontal_command = 0;  // 0-3
  std::uint8_t horizontal_offset = 0;   // 0-7
  std::uint8_t vertical_command = 0;    // 0-3
  std::uint8_t vertical_offset = 0;     // 0-15
};
PackBytes scroll_preset(const ScrollFields& fields);
PackBytes scroll_copy(const ScrollFields& fields);

// Eight colours with 4-bit components, in the 12-bit load format.
using EightColors = std::array<Rgb, 8>;
PackData encode_colors(const EightColors& colors);
PackBytes load_color_table_low(const EightColors& colors);
PackBytes load_color_table_high(const EightColors& colors);

// Extended packs.
PackBytes memory_control(std::uint8_t write_mode, std::uint8_t display_mode);
// Entries block*8 .. block*8+7 of the 256-colour table (block 0-31, code 16 + block).
PackBytes load_color_table_256(std::uint8_t block, const EightColors& colors);
// Low bits of entries group*16 .. group*16+15 (group 0-15, code 48 + group); each byte holds
// red bits in 4-5, green in 2-3, blue in 0-1.
PackBytes load_color_low_bits(std::uint8_t group, const PackData& low_bits);

// A pack file built pack by pack.
class PackStream {
 public:
  PackStream& add(const PackBytes& pack);
  PackStream& add_repeated(const PackBytes& pack, std::size_t count);
  // Pads with empty packs to a whole number of 96-byte packets.
  PackStream& pad_to_packet();
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::size_t pack_count() const { return bytes_.size() / kPackBytes; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A disc plays 300 packs a second.
inline constexpr std::size_t kPacksEachSecond = 300;

// A red screen for `packs` packs: its colour-table load, then empty packs.
std::vector<std::uint8_t> red_song(std::size_t packs = kPacksEachSecond);

// `seconds` seconds whose screen changes colour at each second (sixteen shades of red in turn): a
// song whose video takes long to encode.
std::vector<std::uint8_t> colour_each_second(int seconds);

// Tiles of random patterns all over the screen, then `holds` holds of 3 packs, each under other
// colours of the same tiles: with --held-frames 3 a frame of some 20 KB for each but the last,
// which is the final hold. Any `seed` gives the same hold starts; another gives other pictures.
PackStream held_screens_of_tiles(std::size_t holds, std::uint32_t seed);

}  // namespace tilegrab::testing
