// random_streams.hpp - seeded pack streams in which screens change, stay and come back
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "support/pack_builder.hpp"

namespace tilegrab::testing {

// A stream of real instructions and packs that change nothing, in runs of every length from 0
// to well past the largest threshold. Colours come from small sets so that screens repeat and
// the skip line is reached.
class StreamMaker {
 public:
  explicit StreamMaker(std::uint64_t seed) : random_(seed) {}

  std::vector<std::uint8_t> make(std::size_t packs) {
    PackStream stream;
    while (stream.pack_count() < packs) {
      const std::size_t burst = pick(1, 4);
      for (std::size_t event = 0; event < burst; ++event) {
        stream.add(with_p_and_q(instruction()));
      }
      const std::size_t quiet = quiet_length();
      for (std::size_t pack = 0; pack < quiet; ++pack) {
        stream.add(filler());
      }
    }
    return stream.pad_to_packet().bytes();
  }

 private:
  std::size_t pick(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random_);
  }
  std::uint8_t byte(std::size_t high) { return static_cast<std::uint8_t>(pick(0, high)); }

  std::size_t quiet_length() {
    switch (pick(0, 9)) {
      case 0:
      case 1:
      case 2:
        return 0;
      case 3:
      case 4:
        return pick(1, 3);
      case 5:
      case 6:
        return pick(4, 20);
      case 7:
      case 8:
        return pick(295, 305);
      default:
        return pick(500, 700);
    }
  }

  // A command that is neither graphics nor extended graphics, even without its P and Q bits.
  static constexpr std::uint8_t kForeignCommand = 0x19;

  // Packs that change nothing, or almost never: other commands, unknown codes, repeats.
  PackBytes filler() {
    switch (pick(0, 4)) {
      case 0:
        return raw_pack(kForeignCommand, kTileBlockCode, random_data());
      case 1:
        return graphics_pack(28, random_data());
      case 2:
        return extended_pack(byte(63), random_data());  // decoded in cdeg only
      default:
        return empty_pack();
    }
  }

  PackData random_data() {
    PackData data;
    for (std::uint8_t& value : data) {
      value = byte(255);
    }
    return data;
  }

  EightColors colors() {
    static const std::array<EightColors, 2> kTables{EightColors{{{15, 0, 0},
                                                                 {0, 15, 0},
                                                                 {0, 0, 15},
                                                                 {15, 15, 0},
                                                                 {0, 15, 15},
                                                                 {15, 0, 15},
                                                                 {15, 15, 15},
                                                                 {7, 7, 7}}},
                                                    EightColors{{{1, 2, 3},
                                                                 {15, 8, 0},
                                                                 {0, 8, 15},
                                                                 {3, 3, 3},
                                                                 {9, 9, 0},
                                                                 {0, 9, 9},
                                                                 {9, 0, 9},
                                                                 {12, 12, 12}}}};
    return kTables[pick(0, 1)];
  }

  TileBlockFields tile() {
    TileBlockFields fields;
    fields.color0 = byte(3);
    fields.color1 = byte(3);
    fields.row = byte(19);
    fields.column = byte(51);
    for (std::uint8_t& row : fields.pattern) {
      row = byte(63);
    }
    fields.channel = pick(0, 7) == 0 ? byte(15) : 0;
    return fields;
  }

  // Some rips keep the P and Q subcode bits (7 and 6) in the command and instruction bytes.
  PackBytes with_p_and_q(PackBytes pack) {
    if (pick(0, 7) == 0) {
      constexpr std::uint8_t kPAndQBits = 0xC0;
      pack[0] |= byte(3) << 6 & kPAndQBits;
      pack[1] |= byte(3) << 6 & kPAndQBits;
    }
    return pack;
  }

  ScrollFields scroll() { return ScrollFields{byte(3), byte(3), byte(7), byte(3), byte(15)}; }

  PackBytes instruction() {
    switch (pick(0, 13)) {
      case 0:
      case 1:
        return memory_preset(byte(2));
      case 2:
        return border_preset(byte(2));
      case 3:
      case 4:
        return tile_block(tile(), pick(0, 1) == 1);
      case 5:
        return scroll_preset(scroll());
      case 6:
        return scroll_copy(scroll());
      case 7:
        return load_color_table_low(colors());
      case 8:
        return load_color_table_high(colors());
      case 9:
        return memory_control(byte(3), byte(3));
      case 10:
        return extended_tile_block(tile(), pick(0, 1) == 1);
      case 11:
        return load_color_table_256(byte(31), colors());
      case 12:
        return load_color_low_bits(byte(15), random_data());
      default:
        return empty_pack();
    }
  }

  std::mt19937_64 random_;
};

}  // namespace tilegrab::testing
