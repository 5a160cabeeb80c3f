// random_stream_test.cpp - long seeded random pack streams: every field stays in its range, and
// a pack reported as unchanged leaves the rendered picture as it was
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include "decoder/instruction_codes.hpp"
#include "decoder_test_support.hpp"
#include "renderer_view.hpp"

namespace tilegrab {

// A mode shows as its command-line word in test names and failures.
static void PrintTo(DecodeMode mode, std::ostream* out) {
  *out << (mode == DecodeMode::cdg ? "cdg" : "cdeg");
}

}  // namespace tilegrab

namespace tilegrab::testing {
namespace {

constexpr std::size_t kPacksPerMode = 1'000'000;

// Mostly real command bytes and real instruction codes, so that every branch is taken often;
// sometimes anything at all. Tile blocks mostly use the enabled channels 0 and 1.
class RandomPacks {
 public:
  explicit RandomPacks(std::uint64_t seed) : rng_(seed) {}

  PackBytes next() {
    // Resending the previous pack reaches the paths where nothing takes a new value.
    if (percent() < 10) {
      return previous_;
    }
    PackBytes pack{};
    for (std::uint8_t& byte : pack) {
      byte = random_byte();
    }
    const unsigned command = percent();
    if (command < 45) {
      pack[0] = kGraphicsCommand;
    } else if (command < 90) {
      pack[0] = kExtendedGraphicsCommand;
    }
    if (percent() < 85) {
      pack[1] = kRealCodes[rng_() % kRealCodes.size()];
    }
    if (pack[1] == extended_code::kLoadColorTable256First && percent() < 50) {
      pack[1] = static_cast<std::uint8_t>(extended_code::kLoadColorTable256First + rng_() % 48);
    }
    const bool tile_block = pack[1] == graphics_code::kTileBlock ||
                            pack[1] == graphics_code::kTileBlockXor ||
                            pack[1] == extended_code::kTileBlockXor;
    if (tile_block && percent() < 70) {
      pack[kDataOffset + 0] &= 0x0F;  // channel bits 3-2 clear
      pack[kDataOffset + 1] &= 0x1F;  // channel bit 1 clear
    }
    previous_ = pack;
    return pack;
  }

 private:
  static constexpr std::size_t kDataOffset = 4;
  static constexpr std::array<std::uint8_t, 15> kRealCodes{graphics_code::kMemoryPreset,
                                                           graphics_code::kBorderPreset,
                                                           graphics_code::kTileBlock,
                                                           graphics_code::kScrollPreset,
                                                           graphics_code::kScrollCopy,
                                                           graphics_code::kLoadColorTableLow,
                                                           graphics_code::kLoadColorTableHigh,
                                                           graphics_code::kTileBlockXor,
                                                           graphics_code::kTileBlock,
                                                           graphics_code::kTileBlockXor,
                                                           extended_code::kMemoryControl,
                                                           extended_code::kTileBlockXor,
                                                           extended_code::kLoadColorTable256First,
                                                           extended_code::kLoadPlaneColorTableLast,
                                                           extended_code::kLoadColorLowBitsFirst};

  unsigned percent() { return static_cast<unsigned>(rng_() % 100); }
  std::uint8_t random_byte() { return static_cast<std::uint8_t>(rng_()); }

  std::mt19937_64 rng_;
  PackBytes previous_{};
};

// The first field outside its range, or "".
std::string range_violation(const DisplayState& state) {
  for (const PlaneState& plane : state.planes) {
    if (plane.channel_enabled != PlaneState{}.channel_enabled) {
      return "channel_enabled";
    }
    if (plane.border_color > 15) {
      return "border_color";
    }
    if (plane.pixel_offset_x > 5 || plane.pixel_offset_y > 11) {
      return "pixel offset";
    }
    if (plane.origin_column > 49 || plane.origin_row > 17) {
      return "origin";
    }
    for (const Rgb& entry : plane.palette) {
      if (entry.red > 15 || entry.green > 15 || entry.blue > 15) {
        return "plane palette";
      }
    }
    if (plane.pixels_changed != 0) {
      return "pixels_changed left set";
    }
  }
  for (std::size_t i = 0; i < kPalette256Size; ++i) {
    const Rgb& loaded = state.palette_256[i];
    const Rgb& in_effect = state.palette_256_rgb[i];
    if (loaded.red > 63 || loaded.green > 63 || loaded.blue > 63) {
      return "palette_256";
    }
    if (in_effect.red % 4 != 0 || in_effect.green % 4 != 0 || in_effect.blue % 4 != 0) {
      return "palette_256_rgb";
    }
  }
  if (static_cast<unsigned>(state.write_mode) > 3 ||
      static_cast<unsigned>(state.display_mode) > 3) {
    return "mode value";
  }
  if (state.display_mode == DisplayMode::Color256 && state.write_mode != WriteMode::NoWrite &&
      state.write_mode != WriteMode::Both) {
    return "Color256 with a single write plane";
  }
  return "";
}

constexpr std::uint64_t kHighBitsOfEveryByte = 0xC0C0C0C0C0C0C0C0;

// Bits 6 and 7 of every pixel memory byte are 0.
bool pixel_bits_in_range(const DisplayState& state) {
  for (const PixelMemory& pixels : state.pixels) {
    std::uint64_t all_bits = 0;
    for (std::size_t i = 0; i < pixels.bytes.size(); i += sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      std::memcpy(&word, &pixels.bytes[i], sizeof word);
      all_bits |= word;
    }
    if ((all_bits & kHighBitsOfEveryByte) != 0) {
      return false;
    }
  }
  return true;
}

// Extended codes 16 and 17 outside Color256 load the palette of a plane that the display mode
// may not show, and count only for a shown plane. Such a pack changes a renderer field without
// changing the picture.
bool may_load_hidden_palette(const PackBytes& bytes, const DisplayState& before) {
  const Pack pack{std::span<const std::uint8_t, kPackBytes>(bytes)};
  return pack.command() == kExtendedGraphicsCommand &&
         before.display_mode != DisplayMode::Color256 &&
         (pack.instruction() == extended_code::kLoadColorTable256First ||
          pack.instruction() == extended_code::kLoadPlaneColorTableLast);
}

class RandomStreamTest : public ::testing::TestWithParam<DecodeMode> {};

TEST_P(RandomStreamTest, KeepsRangesAndReportsEveryPictureChange) {
  const DecodeMode mode = GetParam();
  RandomPacks packs(mode == DecodeMode::cdg ? 0x5eed0001 : 0x5eed0002);
  DisplayState state;
  DisplayState before = state;  // equal to `state` in every renderer field before each pack
  std::size_t changed_count = 0;
  bool reached_color256 = false;
  for (std::size_t index = 0; index < kPacksPerMode; ++index) {
    const PackBytes pack = packs.next();
    const bool hidden_palette = may_load_hidden_palette(pack, state);
    const bool changed = run_pack(state, pack, mode);
    auto where = [&] {
      return "pack " + std::to_string(index) + ", command " + std::to_string(pack[0]) + ", code " +
             std::to_string(pack[1]);
    };
    const std::string violation = range_violation(state);
    ASSERT_EQ(violation, "") << where();
    if (!changed) {
      // Every renderer field must be as before; a hidden plane's palette load may only keep
      // the picture itself.
      const bool kept = hidden_palette ? renderer_view_equal(before, state)
                                       : renderer_fields_equal(before, state);
      ASSERT_TRUE(kept) << where() << ": reported unchanged, but "
                        << first_difference(before, state);
    }
    if (changed || hidden_palette) {
      // Pixel memory is checked whenever it may differ from the last checked copy.
      ASSERT_TRUE(pixel_bits_in_range(state)) << where();
      before = state;
    }
    changed_count += changed ? 1 : 0;
    reached_color256 |= state.display_mode == DisplayMode::Color256;
  }
  // Both outcomes are common, and cdeg streams spend time in the 256-colour mode.
  EXPECT_GT(changed_count, kPacksPerMode / 10);
  EXPECT_LT(changed_count, kPacksPerMode * 9 / 10);
  EXPECT_EQ(reached_color256, mode == DecodeMode::cdeg);
}

INSTANTIATE_TEST_SUITE_P(BothModes, RandomStreamTest,
                         ::testing::Values(DecodeMode::cdg, DecodeMode::cdeg),
                         [](const ::testing::TestParamInfo<DecodeMode>& param_info) {
                           return param_info.param == DecodeMode::cdg ? "cdg" : "cdeg";
                         });

}  // namespace
}  // namespace tilegrab::testing
