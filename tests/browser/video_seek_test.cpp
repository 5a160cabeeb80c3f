// video_seek_test.cpp - seeking into a song's video shows the screen on at that time, in headless
// Chromium, and with ffmpeg -ss but for a tenth of a second before a change; inside long
// screens, inside the final screen and next to changes
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/browser.hpp"
#include "support/corpus.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

constexpr std::uint64_t kPackBytes = 24;
constexpr double kPacksPerSecond = 300;
// The default video doubles every screen pixel.
constexpr int kScale = 2;
// A lossy frame is this close to its screen on average (0 to 255), and closer to it than to the
// screens before and after.
constexpr double kMostMeanDifference = 3.0;
constexpr std::size_t kSampledLongScreens = 5;
constexpr std::size_t kSampledChanges = 10;
// ffmpeg -ss may show the next screen up to a tenth of a second early: it shows the first frame
// that starts at the time or later, and a screen shorter than that has no repeat.
constexpr double kEarlyScreenPacks = 30;

// A time to seek to, and the first packs of the screens a seek there may show and of those it
// must not.
struct Sample {
  double seconds;
  std::vector<std::uint64_t> shown;  // the screen on at that time first
  std::vector<std::uint64_t> wrong;  // the screens before and after those
};

// A seek to `pack`: the screen on then, and those before and after it. With `early`, screens
// that begin up to a tenth of a second after it may be shown too.
Sample sample_at(const std::vector<std::uint64_t>& screens, double pack, bool early) {
  Sample sample{pack / kPacksPerSecond, {}, {}};
  const auto at = static_cast<std::uint64_t>(pack);
  auto screen = static_cast<std::size_t>(std::upper_bound(screens.begin(), screens.end(), at) -
                                         screens.begin()) -
                1;
  sample.shown.push_back(at);
  if (screen > 0) {
    sample.wrong.push_back(screens[screen - 1]);
  }
  const double latest = early ? pack + kEarlyScreenPacks : pack;
  for (++screen; screen < screens.size() && static_cast<double>(screens[screen]) <= latest;
       ++screen) {
    sample.shown.push_back(screens[screen]);
  }
  if (screen < screens.size()) {
    sample.wrong.push_back(screens[screen]);
  }
  return sample;
}

// The middles of the longest screens and of the final one, a pack and a half before the end,
// and next to changes spread over the song: a pack and a half before and a quarter pack after,
// where the screens on both sides last two packs or more.
std::vector<double> sample_packs(const std::vector<std::uint64_t>& screens, std::uint64_t packs) {
  std::vector<double> samples;
  std::vector<std::pair<std::uint64_t, std::size_t>> lengths;  // length, screen
  for (std::size_t k = 0; k < screens.size(); ++k) {
    const std::uint64_t end = k + 1 < screens.size() ? screens[k + 1] : packs;
    lengths.emplace_back(end - screens[k], k);
  }
  std::vector<std::pair<std::uint64_t, std::size_t>> longest = lengths;
  std::sort(longest.rbegin(), longest.rend());
  longest.resize(std::min(longest.size(), kSampledLongScreens));
  longest.emplace_back(lengths.back());
  for (const auto& [length, screen] : longest) {
    samples.push_back(static_cast<double>(screens[screen] + length / 2) + 0.5);
  }
  samples.push_back(static_cast<double>(packs) - 1.5);
  std::vector<std::size_t> changes;
  for (std::size_t k = 1; k < screens.size(); ++k) {
    if (lengths[k - 1].first >= 2 && lengths[k].first >= 2) {
      changes.push_back(k);
    }
  }
  for (std::size_t n = 0; n < std::min(kSampledChanges, changes.size()); ++n) {
    const std::uint64_t change = screens[changes[n * changes.size() / kSampledChanges]];
    samples.push_back(static_cast<double>(change) - 1.5);
    samples.push_back(static_cast<double>(change) + 0.25);
  }
  return samples;
}

// One song's default video, its screens and the times to seek to in it.
struct SeekVideo {
  TempDir dir;
  std::string song;
  std::vector<std::uint64_t> screens;  // their first packs
  std::vector<double> packs;           // the times to seek to, in packs
};

class VideoSeek : public ::testing::Test {
 protected:
  // sample_project_04.cdg of the corpus: a page held 24 s, lines drawn pack by pack, and a final
  // screen of 15 s; its default video, made once for the tests here.
  static void SetUpTestSuite() {
    const std::string song = corpus_dir() + "/sample_project_04.cdg";
    if (!file_exists(song)) {
      return;
    }
    video_ = std::make_unique<SeekVideo>();
    video_->song = song;
    const RunResult made = run_tilegrab_video({song, video_->dir.file("song.mp4")});
    ASSERT_EQ(made.exit_status, 0) << made.stderr_text;
    const std::uint64_t packs = read_file(song).size() / kPackBytes;
    video_->screens = held_frame_starts(song, "cdg");
    video_->packs = sample_packs(video_->screens, packs);
  }
  static void TearDownTestSuite() { video_.reset(); }

  void SetUp() override {
    TILEGRAB_SKIP_WITHOUT_CORPUS_PART(video_ != nullptr, corpus_dir() << "/sample_project_04.cdg");
  }

  // Whether `picture` is one of the screens a seek to `sample` may show: near it, and nearer to
  // it than to any it must not show.
  static void expect_screen_of(const Sample& sample, const Picture& picture) {
    SCOPED_TRACE(::testing::Message() << "at " << sample.seconds << " s");
    ASSERT_EQ(picture.rgb.size(), static_cast<std::size_t>(3 * picture.width * picture.height))
        << "no frame";
    double nearest = 255;
    for (const std::uint64_t pack : sample.shown) {
      nearest =
          std::min(nearest, mean_difference(picture, kScale, snapshot_pixels(video_->song, pack)));
    }
    EXPECT_LT(nearest, kMostMeanDifference);
    for (const std::uint64_t pack : sample.wrong) {
      EXPECT_LT(nearest, mean_difference(picture, kScale, snapshot_pixels(video_->song, pack)))
          << "the screen from pack " << pack;
    }
  }

  static std::unique_ptr<SeekVideo> video_;
};

std::unique_ptr<SeekVideo> VideoSeek::video_;

// Chromium shows the frame whose interval holds the time it seeks to.
TEST_F(VideoSeek, ChromiumShowsTheScreenOnAtTheTime) {
  const std::string page =
      "<!doctype html><body style=\"margin:0\"><canvas id=c></canvas>"
      "<video id=v muted preload=auto></video>";
  write_file(video_->dir.file("seek.html"),
             {reinterpret_cast<const std::uint8_t*>(page.data()), page.size()});
  std::vector<std::string> arguments{"song.mp4"};
  for (const double pack : video_->packs) {
    std::ostringstream seconds;
    seconds.precision(9);
    seconds << pack / kPacksPerSecond;
    arguments.push_back(seconds.str());
  }
  const RunResult run = run_browser_script({.root = video_->dir.path(),
                                            .script = "video_seek_page.mjs",
                                            .out_dir = video_->dir.file("shots"),
                                            .arguments = arguments,
                                            .viewport = "800x600"});
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  for (std::size_t k = 0; k < video_->packs.size(); ++k) {
    expect_screen_of(sample_at(video_->screens, video_->packs[k], false),
                     png_picture(video_->dir.file("shots/seek_" + std::to_string(k) + ".png")));
  }
}

// ffmpeg -ss decodes from the keyframe before the time and gives the first frame that starts at
// it or later: with the repeats the same screen, or one that begins up to a tenth of a second
// later.
TEST_F(VideoSeek, FfmpegShowsTheScreenOnAtTheTimeOrATenthOfASecondLater) {
  for (const double pack : video_->packs) {
    const Sample sample = sample_at(video_->screens, pack, true);
    expect_screen_of(sample, picture_after_seek(video_->dir.file("song.mp4"), sample.seconds));
  }
}

}  // namespace
}  // namespace tilegrab::testing
