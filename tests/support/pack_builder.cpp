// pack_builder.cpp - readable ways to make packs and pack files for tests
#include "support/pack_builder.hpp"

namespace tilegrab::testing {
namespace {

// Turns named fields into the bytes of packs, and strings packs together into streams. A builder
// first encodes its operands as PackData, then goes through graphics_pack or extended_pack to
// raw_pack, which alone knows where the bytes lie in a pack. PackStream appends finished packs and
// returns itself from its adding methods, so calls can be chained. The song and screen makers at
// the end are built from these same pieces and give the same bytes for the same arguments.
constexpr std::size_t kDataOffset = 4;
constexpr std::size_t kPacksPerPacket = 4;

PackData tile_block_data(const TileBlockFields& fields) {
  PackData data{};
  // The channel is split over two bytes, its high two bits here and its low two in data[1], both
  // at bits 4-5. Channel 13 (binary 1101) with color0 5 and color1 2 gives 0x35 and 0x12.
  data[0] = static_cast<std::uint8_t>((fields.color0 & 0x0F) | (((fields.channel >> 2) & 3) << 4));
  data[1] = static_cast<std::uint8_t>((fields.color1 & 0x0F) | ((fields.channel & 3) << 4));
  data[2] = fields.row;
  data[3] = fields.column;
  for (std::size_t y = 0; y < fields.pattern.size(); ++y) {
    data[4 + y] = fields.pattern[y];
  }
  return data;
}

PackData scroll_data(const ScrollFields& fields) {
  PackData data{};
  data[0] = fields.color;
  // Command 2 with offset 5 gives 0x25. The masks keep a value that is too large from spilling
  // into its neighbour.
  data[1] = static_cast<std::uint8_t>(((fields.horizontal_command & 3) << 4) |
                                      (fields.horizontal_offset & 7));
  data[2] = static_cast<std::uint8_t>(((fields.vertical_command & 3) << 4) |
                                      (fields.vertical_offset & 0x0F));
  return data;
}

}  // namespace

PackBytes raw_pack(std::uint8_t command, std::uint8_t instruction, const PackData& data) {
  // Zeroed first, since bytes 2 and 3 and those behind the data are not written below.
  PackBytes pack{};
  pack[0] = command;
  pack[1] = instruction;
  for (std::size_t i = 0; i < data.size(); ++i) {
    pack[kDataOffset + i] = data[i];
  }
  return pack;
}

PackBytes memory_preset(std::uint8_t color) {
  // The braces set data[0] only; the other operands are zero.
  return graphics_pack(kMemoryPresetCode, {color});
}
PackBytes border_preset(std::uint8_t color) {
  return graphics_pack(kBorderPresetCode, {color});
}

PackBytes tile_block(const TileBlockFields& fields, bool xor_mode) {
  return graphics_pack(xor_mode ? kTileBlockXorCode : kTileBlockCode, tile_block_data(fields));
}

PackBytes extended_tile_block(const TileBlockFields& fields, bool xor_mode) {
  return extended_pack(xor_mode ? kExtendedTileBlockXorCode : kExtendedTileBlockCode,
                       tile_block_data(fields));
}

PackBytes scroll_preset(const ScrollFields& fields) {
  return graphics_pack(kScrollPresetCode, scroll_data(fields));
}
PackBytes scroll_copy(const ScrollFields& fields) {
  return graphics_pack(kScrollCopyCode, scroll_data(fields));
}

PackData encode_colors(const EightColors& colors) {
  PackData data{};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const Rgb& color = colors[i];
    // Green straddles the two bytes: red 15, green 10, blue 3 gives 0x3E (15 << 2 plus green's
    // high bits, 2) and then 0x23 (green's low bits, 2, above blue).
    data[2 * i] = static_cast<std::uint8_t>(((color.red & 0x0F) << 2) | ((color.green >> 2) & 3));
    data[2 * i + 1] = static_cast<std::uint8_t>(((color.green & 3) << 4) | (color.blue & 0x0F));
  }
  return data;
}

PackBytes load_color_table_low(const EightColors& colors) {
  return graphics_pack(kLoadColorTableLowCode, encode_colors(colors));
}
PackBytes load_color_table_high(const EightColors& colors) {
  return graphics_pack(kLoadColorTableHighCode, encode_colors(colors));
}

PackBytes memory_control(std::uint8_t write_mode, std::uint8_t display_mode) {
  // Write mode 1 with display mode 2 gives 1 | 8 = 9.
  return extended_pack(kMemoryControlCode,
                       {static_cast<std::uint8_t>((write_mode & 3) | ((display_mode & 3) << 2))});
}

PackBytes load_color_table_256(std::uint8_t block, const EightColors& colors) {
  // The block is not masked and must stay below 32: 16 + 32 would be 48, the first code of the
  // low-bits loads.
  return extended_pack(static_cast<std::uint8_t>(kLoadColorTable256FirstCode + block),
                       encode_colors(colors));
}

PackBytes load_color_low_bits(std::uint8_t group, const PackData& low_bits) {
  return extended_pack(static_cast<std::uint8_t>(kLoadColorLowBitsFirstCode + group), low_bits);
}

PackStream& PackStream::add(const PackBytes& pack) {
  bytes_.insert(bytes_.end(), pack.begin(), pack.end());
  return *this;
}

PackStream& PackStream::add_repeated(const PackBytes& pack, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    add(pack);
  }
  return *this;
}

PackStream& PackStream::pad_to_packet() {
  // Five packs become eight; an empty stream or one of whole packets gets nothing.
  while (pack_count() % kPacksPerPacket != 0) {
    add(empty_pack());
  }
  return *this;
}

PackStream held_screens_of_tiles(std::size_t holds, std::uint32_t seed) {
  constexpr std::uint8_t kRows = 18;
  constexpr std::uint8_t kColumns = 50;
  constexpr std::uint32_t kSeedSpread = 4099;  // far apart in the colour sequence
  PackStream stream;
  // A fixed start, apart from `seed`, so that the tiles are the same for all seeds and only the
  // colours differ.
  std::uint32_t random = 7;
  const auto next = [&random] {
    // Unsigned arithmetic wraps by definition, so the sequence is the same on any machine. The
    // upper half is used because the low bits of such a generator repeat after few steps.
    random = random * 1103515245U + 12345U;
    return random >> 16;
  };
  for (std::uint8_t row = 0; row < kRows; ++row) {
    for (std::uint8_t column = 0; column < kColumns; ++column) {
      // Braced initializers are evaluated in order, so color0 takes the first number and color1
      // the second.
      TileBlockFields fields{.color0 = static_cast<std::uint8_t>(next() % 8),
                             .color1 = static_cast<std::uint8_t>(next() % 8),
                             .row = row,
                             .column = column};
      for (std::uint8_t& pattern_row : fields.pattern) {
        pattern_row = static_cast<std::uint8_t>(next() & 0x3F);
      }
      stream.add(tile_block(fields));
    }
  }
  for (std::size_t hold = 0; hold < holds; ++hold) {
    EightColors colors{};
    for (std::size_t entry = 0; entry < colors.size(); ++entry) {
      // A running number whose three base-16 digits become red, green and blue. With seed 0, hold
      // 2 and entry 3 it is 19: red 3, green 1, blue 0.
      const std::size_t value = hold * colors.size() + entry + seed * kSeedSpread;
      colors[entry] =
          Rgb{static_cast<std::uint8_t>(value % 16), static_cast<std::uint8_t>((value / 16) % 16),
              static_cast<std::uint8_t>((value / 256) % 16)};
    }
    // Four packs for a hold, after 18 * 50 = 900 tile packs, keep the colour loads at the start of
    // a packet.
    stream.add(load_color_table_low(colors)).add_repeated(empty_pack(), 3);
  }
  return stream.pad_to_packet();
}

std::vector<std::uint8_t> red_song(std::size_t packs) {
  PackStream stream;
  // The load counts as one of the packs, so `packs` must be at least 1: 0 - 1 would wrap to a huge
  // count.
  stream.add(load_color_table_low(EightColors{Rgb{15, 0, 0}}))
      .add_repeated(empty_pack(), packs - 1);
  return stream.bytes();
}

std::vector<std::uint8_t> colour_each_second(int seconds) {
  constexpr int kShades = 16;
  PackStream stream;
  for (int second = 0; second < seconds; ++second) {
    // Second 16 is back at level 0, the colour of second 0.
    const auto level = static_cast<std::uint8_t>(second % kShades);
    stream.add(load_color_table_low(EightColors{Rgb{level, 0, 0}}))
        .add_repeated(empty_pack(), kPacksEachSecond - 1);
  }
  // bytes() refers into the local stream, so the bytes are copied out before it goes.
  return stream.bytes();
}

}  // namespace tilegrab::testing
