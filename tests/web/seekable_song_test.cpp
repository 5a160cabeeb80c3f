// seekable_song_test.cpp - the web player's seeks, in any order, give the screen that decoding
// from the first pack gives
#include "web/seekable_song.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoder/decode_pass.hpp"
#include "decoder/pack.hpp"
#include "render/render_frame.hpp"
#include "support/corpus.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

// The screen after the first `packs` packs, decoded from the start as tilegrab's snapshot is.
FrameImage screen_after(std::span<const std::uint8_t> song, std::size_t packs, DecodeMode mode) {
  DecodePass pass(mode);
  for (std::size_t index = 0; index < packs; ++index) {
    (void)pass.apply(pack_at(song, index));
  }
  return render_frame(pass.state(), mode);
}

// Seeks `song` to each of `targets` in turn; each frame must be the screen decoded from the start
// (at the pack count for targets past the end).
void expect_seeks(const std::vector<std::uint8_t>& bytes, DecodeMode mode,
                  std::size_t checkpoint_packs, const std::vector<std::size_t>& targets) {
  SeekableSong song(bytes, mode, checkpoint_packs);
  for (const std::size_t target : targets) {
    song.seek(target);
    const std::size_t expected = std::min(target, pack_count(bytes));
    ASSERT_EQ(song.position(), expected);
    ASSERT_TRUE(song.frame() == screen_after(bytes, expected, mode))
        << "seek to " << target << ", checkpoints every " << checkpoint_packs << " packs";
  }
}

// Forward within a stretch between saved states and across them, onto a saved state and either
// side of one, back within a stretch and across several, the same pack twice, the end and past it.
TEST(SeekableSong, SeeksInAnyOrderGiveTheScreenDecodedFromTheStart) {
  const std::vector<std::uint8_t> demo = read_file(demo_sample_path());
  const std::size_t end = pack_count(demo);
  for (const DecodeMode mode : {DecodeMode::cdg, DecodeMode::cdeg}) {
    for (const std::size_t every : {std::size_t{64}, kCheckpointPacks}) {
      expect_seeks(demo, mode, every,
                   {0, 1, every - 1, every, every + 1, 3 * every + 5, 2 * every + 7, 2 * every + 7,
                    2 * every + 8, 921, 920, 2045, 1800, end - 1, end, end + 300, 5, 0});
    }
  }
}

TEST(SeekableSong, RandomSeeksOnTheCorpus) {
  TILEGRAB_SKIP_WITHOUT_CORPUS();
  std::mt19937 random(20240101);
  for (const std::string& path : corpus_files()) {
    SCOPED_TRACE(path);
    const std::vector<std::uint8_t> song = read_file(path);
    std::uniform_int_distribution<std::size_t> pack(0, pack_count(song));
    std::vector<std::size_t> targets;
    for (int seek = 0; seek < 12; ++seek) {
      const std::size_t target = pack(random);
      // A jump, then a few frames of playing on from it.
      targets.insert(targets.end(), {target, target + 5, target + 10});
    }
    expect_seeks(song, DecodeMode::cdg, kCheckpointPacks, targets);
  }
}

// The saved states of a song of any length stay within their budget, a state every three seconds
// where that fits, and never so few that a seek decodes more than a few seconds' packs per
// megabyte of budget.
TEST(SeekableSong, SavedStatesStayWithinTheirBudget) {
  constexpr std::size_t kPacksPerHour = 300 * 3600;
  for (const std::size_t packs : {std::size_t{0}, std::size_t{1}, kCheckpointPacks,
                                  std::size_t{72'000}, 3 * kPacksPerHour, 10 * kPacksPerHour}) {
    const std::size_t spacing = checkpoint_spacing(packs);
    const std::size_t states = packs / spacing + 1;
    EXPECT_LE(states * sizeof(DisplayState), kCheckpointBudgetBytes) << packs << " packs";
    EXPECT_GE(spacing, kCheckpointPacks);
    if ((packs / kCheckpointPacks + 1) * sizeof(DisplayState) <= kCheckpointBudgetBytes) {
      EXPECT_EQ(spacing, kCheckpointPacks) << packs << " packs fit a state every 900";
    }
  }
  // A three-hour song: a state every 14 s or so, whose seeks decode some 4,300 packs at most.
  EXPECT_LT(checkpoint_spacing(3 * kPacksPerHour), 4'500u);
}

}  // namespace
}  // namespace tilegrab::testing
