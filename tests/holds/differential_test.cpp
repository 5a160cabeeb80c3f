// differential_test.cpp - the hold pass against a plain version that copies at every hold start
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "decoder/apply_pack.hpp"
#include "render/render_frame.hpp"
#include "support/held_frames_run.hpp"
#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/random_streams.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

// The same random pack streams go through the program's hold pass and through a deliberately
// simple one, and both must give equal histograms, report text and frames. Each side returns this
// struct: plain_pass fills it while stepping through the packs and writes no file, while real_pass
// calls run_held_frames and decodes the PNG files it gets back. Frames are compared as RGB bytes
// under their file names, so PNG compression plays no part. Both sides need the same folder
// string, because paths appear in the report text.
struct PassResult {
  Histogram histogram;
  std::string stderr_text;
  std::map<std::string, std::vector<std::uint8_t>> frames;  // file name -> RGB bytes
};

// The number is padded to seven digits and grows wider if it needs to: stem f and start 42 give
// f_0000042.png. The buffer has room for the 20 digits of the largest 64-bit value and the
// terminator.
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
    // The copy is taken before this pack is applied, so it shows the screen as the hold began. If
    // packs 0 and 1 change nothing and pack 2 does, that hold starts at 0 with length 2, and the
    // next copy is made at index 3.
    if (!held) {
      held = std::make_unique<DisplayState>(*live);
      hold_start = index;
    }
    if (!apply_pack(*live, pack_at(packs, index), mode)) {
      ++hold_length;
      continue;
    }
    // Two changing packs in a row give a hold of length zero, which is counted like the others.
    ++result.histogram.buckets[hold_length];
    // Moving the copy out leaves held null, which is what makes the next iteration start a new
    // hold.
    const std::unique_ptr<DisplayState> taken = std::move(held);
    if (hold_length >= min_held_packs) {
      // Rendered from the copy, because live already contains the change that ended the hold.
      auto frame = std::make_unique<FrameImage>(render_frame(*taken, mode));
      // The comparison is with the last frame written; holds below the threshold are never
      // rendered and do not replace it.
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
  // The stream's end closes the last hold for the histogram only: no frame is rendered, as no
  // change ended it. An empty stream therefore gives one hold of length zero.
  ++result.histogram.buckets[hold_length];
  return result;
}

PassResult real_pass(std::span<const std::uint8_t> packs, DecodeMode mode,
                     const std::string& folder, std::uint64_t min_held_packs) {
  // The base ends in "f", the stem plain_pass uses, so names and report lines can match exactly.
  const HeldFramesRun run = run_held_frames(packs, mode, min_held_packs, folder + "/f");
  EXPECT_EQ(run.failure, "");
  PassResult result{run.histogram, run.stderr_text, {}};
  for (const auto& [name, file] : run.files) {
    DecodedPng image;
    std::string error;
    EXPECT_TRUE(decode_png(file, image, error)) << name << ": " << error;
    result.frames[name] = std::move(image.pixels);
  }
  return result;
}

constexpr std::size_t kStreamPacks = 6000;
constexpr std::uint64_t kSeeds = 4;

// 4 seeds, 2 modes and 4 thresholds make 32 comparisons. Threshold 0 renders even holds of length
// zero, while 300 leaves only long ones.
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
        // Compared inside EXPECT_TRUE so that a mismatch does not print pixel data; the size check
        // before it tells a missing frame from a differing one.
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
  // Skips are counted from the plain pass's text and summed over all 32 comparisons, so a change
  // to the stream maker, seeds or thresholds can bring this below its floor.
  EXPECT_GT(skipped, 20u);
  RecordProperty("written_frames_compared", std::to_string(written));
  RecordProperty("skipped_frames_compared", std::to_string(skipped));
}

}  // namespace
}  // namespace tilegrab::testing
