// video_timing_test.cpp - each screen of a lossless video has a frame at its first pack, long
// screens are repeated and keyframes come every two seconds, and the frame on screen shows
// tilegrab's snapshot at every sampled pack, on corpus songs and the CD+EG sample, and at another
// tempo
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/corpus.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

constexpr std::uint64_t kPackBytes = 24;
constexpr double kPacksPerSecond = 300;
// Screen changes sampled per song, each seen from the pack before it and from its first pack.
constexpr std::size_t kSampledChanges = 19;
// The longest screens of a song, each seen from its middle, where only a repeat starts nearby.
constexpr std::size_t kSampledLongScreens = 5;
// No frame lasts longer than half a second, and no keyframe is further than two seconds from
// the one before.
constexpr std::uint64_t kLongestFrame = 150;
constexpr std::uint64_t kLongestKeyframeGap = 600;

struct Song {
  std::string path;
  std::string mode;
  std::string tempo{};                     // --tempo, where given
  std::uint32_t tempo_thousandths = 1000;  // the tempo, in thousandths
};

// Packs to compare: the first and the last pack, both sides of changes spread over the song, and
// the middles of its longest screens (`screens`, the first packs of every screen, `packs` the
// end).
std::vector<std::uint64_t> sample_packs(const std::vector<std::uint64_t>& screens,
                                        std::uint64_t packs) {
  std::vector<std::uint64_t> samples{0, packs - 1};
  for (std::size_t k = 1; k <= kSampledChanges && screens.size() > 1; ++k) {
    const std::uint64_t change = screens[k * (screens.size() - 1) / kSampledChanges];
    if (change > 0) {
      samples.push_back(change - 1);
    }
    samples.push_back(change);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lengths;  // length, middle
  for (std::size_t k = 0; k < screens.size(); ++k) {
    const std::uint64_t end = k + 1 < screens.size() ? screens[k + 1] : packs;
    lengths.emplace_back(end - screens[k], screens[k] + (end - screens[k]) / 2);
  }
  std::sort(lengths.rbegin(), lengths.rend());
  for (std::size_t k = 0; k < std::min(kSampledLongScreens, lengths.size()); ++k) {
    samples.push_back(lengths[k].second);
  }
  std::sort(samples.begin(), samples.end());
  samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
  return samples;
}

// The frame on screen at pack `pack`: the last one that starts at or before it.
std::size_t frame_at(const std::vector<std::uint64_t>& starts, std::uint64_t pack) {
  return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), pack) -
                                  starts.begin()) -
         1;
}

void expect_exact_video(const Song& song) {
  SCOPED_TRACE(song.path);
  const std::uint64_t packs = read_file(song.path).size() / kPackBytes;
  const TempDir dir;
  const std::string video = dir.file("song.mp4");
  std::vector<std::string> arguments{"--lossless", "--mode", song.mode, song.path, video};
  if (!song.tempo.empty()) {
    arguments.insert(arguments.begin(), {"--tempo", song.tempo});
  }
  const RunResult made = run_tilegrab_video(arguments);
  ASSERT_EQ(made.exit_status, 0) << made.stderr_text;
  EXPECT_EQ(made.stderr_text, "");
  // A pack lasts 1/(300 F) s, and the video as much longer.
  const double packs_per_second = kPacksPerSecond * song.tempo_thousandths / 1000;
  EXPECT_NEAR(media_durations(video).video, static_cast<double>(packs) / packs_per_second, 0.001);

  // Every screen that differs from the one before it has a frame at its first pack; the final
  // hold may add one more, and repeats lie between. The frames follow each other without a gap
  // to the end, none longer than the repeat interval, with keyframes at most two seconds apart,
  // the seconds of the video.
  const VideoTimes times = video_times_in_packs(video, song.tempo_thousandths);
  const std::uint64_t longest_frame = kLongestFrame * song.tempo_thousandths / 1000;
  const std::uint64_t longest_keyframe_gap = kLongestKeyframeGap * song.tempo_thousandths / 1000;
  const std::vector<std::uint64_t> held = held_frame_starts(song.path, song.mode);
  ASSERT_GT(times.starts.size(), held.size());
  EXPECT_TRUE(std::includes(times.starts.begin(), times.starts.end(), held.begin(), held.end()));
  std::uint64_t last_keyframe = 0;
  for (std::size_t frame = 0; frame < times.starts.size(); ++frame) {
    if (frame + 1 < times.starts.size()) {
      ASSERT_EQ(times.starts[frame] + times.durations[frame], times.starts[frame + 1]) << frame;
    }
    EXPECT_LE(times.durations[frame], longest_frame) << "frame " << frame;
    if (times.keyframes[frame]) {
      EXPECT_LE(times.starts[frame] - last_keyframe, longest_keyframe_gap) << "frame " << frame;
      last_keyframe = times.starts[frame];
    }
  }
  EXPECT_EQ(times.starts.back() + times.durations.back(), packs);
  EXPECT_LE(packs - last_keyframe, longest_keyframe_gap);

  const std::vector<std::uint64_t> samples = sample_packs(held, packs);
  ASSERT_GE(samples.size(), 30U);
  std::vector<std::size_t> frames;
  for (const std::uint64_t pack : samples) {
    frames.push_back(frame_at(times.starts, pack));
  }
  std::vector<std::size_t> distinct = frames;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const std::vector<std::vector<std::uint8_t>> decoded = decoded_frames(video, distinct);
  ASSERT_EQ(decoded.size(), distinct.size());
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const std::size_t slot = static_cast<std::size_t>(
        std::lower_bound(distinct.begin(), distinct.end(), frames[k]) - distinct.begin());
    EXPECT_TRUE(decoded[slot] == snapshot_pixels(song.path, samples[k], song.mode))
        << "pack " << samples[k] << " (frame " << frames[k] << ")";
  }

  // Half a pack into a screen of one pack, the frame on screen at t is still the snapshot after
  // floor(300 t) packs, not the one after the next pack.
  const auto one_pack = std::adjacent_find(
      held.begin(), held.end(), [](std::uint64_t a, std::uint64_t b) { return b == a + 1; });
  ASSERT_NE(one_pack, held.end()) << "no screen of one pack";
  const std::uint64_t start = *one_pack;
  const std::vector<std::uint8_t> shown =
      frame_shown_at(video, (static_cast<double>(start) + 0.5) / packs_per_second);
  EXPECT_TRUE(shown == snapshot_pixels(song.path, start, song.mode)) << "pack " << start << ".5";
  EXPECT_FALSE(shown == snapshot_pixels(song.path, start + 1, song.mode)) << "pack " << start;
}

// Three songs of different makers, with scrolling, short screens and long ones.
TEST(VideoTiming, CorpusSongsAreExactToThePack) {
  for (const char* name : {"capemay.cdg", "sample_project_04.cdg", "cdg2mp4-sample-scroll.cdg"}) {
    const std::string path = corpus_dir() + "/" + name;
    TILEGRAB_SKIP_WITHOUT_CORPUS_PART(file_exists(path), path);
    expect_exact_video(Song{path, "cdg"});
  }
}

// At tempo 0.8 the song plays 1.25 times as long, every screen starting at its first pack's time
// divided by 0.8, repeats every half second of the video and keyframes every two seconds.
TEST(VideoTiming, AtTempo08EveryScreenIsAtItsStretchedPack) {
  const std::string path = corpus_dir() + "/capemay.cdg";
  TILEGRAB_SKIP_WITHOUT_CORPUS_PART(file_exists(path), path);
  expect_exact_video(Song{path, "cdg", "0.8", 800});
}

// The bundled sample draws with the extended graphics, which mode cdeg decodes.
TEST(VideoTiming, ExtendedGraphicsSampleIsExactToThePack) {
  expect_exact_video(Song{demo_sample_path(), "cdeg"});
}

}  // namespace
}  // namespace tilegrab::testing
