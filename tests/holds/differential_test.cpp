// differential_test.cpp - the hold pass against a plain version that copies at every hold start
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "decoder/apply_pack.hpp"
#include "holds/analyze_holds.hpp"
#include "render/render_frame.hpp"
#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

struct PassResult {
  Histogram histogram;
  std::string stderr_text;
  std::map<std::string, std::vector<std::uint8_t>> frames;  // file name -> RGB bytes
};

std::string file_name(const std::string& stem, std::uint64_t hold_start) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%07llu", static_cast<unsigned long long>(hold_start));
  return stem + "_" + digits + ".png";
}

// The pass written the obvious way: a copy of the whole state at every hold start, rendered
// when a long enough hold ends. `folder` holds only plain characters, so quoting adds nothing
// but the quotes.
PassResult plain_pass(std::span<const std::uint8_t> packs, DecodeMode mode,
                      const std::string& folder, std::uint64_t min_held_packs) {
  PassResult result;
  auto live = std::make_unique<DisplayState>();
  std::unique_ptr<DisplayState> held;
  std::unique_ptr<FrameImage> previous;
  std::uint64_t hold_start = 0;
  std::uint64_t hold_length = 0;
  for (std::size_t index = 0; index < pack_count(packs); ++index) {
    if (!held) {
      held = std::make_unique<DisplayState>(*live);
      hold_start = index;
    }
    if (!apply_pack(*live, pack_at(packs, index), mode)) {
      ++hold_length;
      continue;
    }
    ++result.histogram.buckets[hold_length];
    const std::unique_ptr<DisplayState> taken = std::move(held);
    if (hold_length >= min_held_packs) {
      auto frame = std::make_unique<FrameImage>(render_frame(*taken, mode));
      if (previous && *previous == *frame) {
        result.stderr_text += "skipped " + std::to_string(hold_start) + " (held for " +
                              std::to_string(hold_length) + " packs but same as prev)\n";
      } else {
        const std::string name = file_name("f", hold_start);
        result.stderr_text += "\"" + folder + "/" + name + "\" (held for " +
                              std::to_string(hold_length) + " packs)\n";
        result.frames[name].assign(frame->bytes().begin(), frame->bytes().end());
        previous = std::move(frame);
      }
    }
    hold_length = 0;
  }
  ++result.histogram.buckets[hold_length];
  return result;
}

PassResult real_pass(std::span<const std::uint8_t> packs, DecodeMode mode,
                     const std::string& folder, std::uint64_t min_held_packs) {
  PassResult result;
  ::testing::internal::CaptureStderr();
  const Result<Histogram> histogram =
      analyze_holds(HeldFrameOutput{folder + "/f", min_held_packs, {}}, packs, mode);
  EXPECT_TRUE(histogram) << histogram.error().text();
  result.histogram = histogram.value_or(Histogram{});
  result.stderr_text = ::testing::internal::GetCapturedStderr();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    result.frames[entry.path().filename().string()] = read_png(entry.path().string()).pixels;
  }
  return result;
}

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
        stream.add(instruction());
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

  // Packs that change nothing, or almost never: other commands, unknown codes, repeats.
  PackBytes filler() {
    switch (pick(0, 4)) {
      case 0:
        return raw_pack(0x49, kTileBlockCode, random_data());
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

constexpr std::size_t kStreamPacks = 6000;
constexpr std::uint64_t kSeeds = 4;

TEST(HoldPassDifferential, MatchesThePlainPassOnRandomStreams) {
  std::size_t written = 0;
  std::size_t skipped = 0;
  for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
    const std::vector<std::uint8_t> packs = StreamMaker(seed).make(kStreamPacks);
    for (const DecodeMode mode : {DecodeMode::cdg, DecodeMode::cdeg}) {
      for (const std::uint64_t threshold : {0u, 1u, 3u, 300u}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", mode " +
                     (mode == DecodeMode::cdg ? "cdg" : "cdeg") + ", threshold " +
                     std::to_string(threshold));
        const TempDir dir;
        const PassResult real = real_pass(packs, mode, dir.path(), threshold);
        const PassResult plain = plain_pass(packs, mode, dir.path(), threshold);
        EXPECT_EQ(real.histogram, plain.histogram);
        EXPECT_EQ(real.stderr_text, plain.stderr_text);
        EXPECT_EQ(real.frames.size(), plain.frames.size());
        EXPECT_TRUE(real.frames == plain.frames);
        written += plain.frames.size();
        for (std::size_t at = plain.stderr_text.find("skipped"); at != std::string::npos;
             at = plain.stderr_text.find("skipped", at + 1)) {
          ++skipped;
        }
      }
    }
  }
  // The streams must reach both outcomes often, or the comparison proves little.
  EXPECT_GT(written, 100u);
  EXPECT_GT(skipped, 20u);
  std::printf("compared %zu written and %zu skipped frames\n", written, skipped);
}

}  // namespace
}  // namespace tilegrab::testing
