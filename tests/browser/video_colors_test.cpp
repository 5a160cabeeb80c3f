// video_colors_test.cpp - a video's frame, as headless Chromium shows it, has the colours of
// tilegrab's snapshot at the default size, at --height 1080 and without loss
//
// A player that is not told all of how the samples were made guesses the rest from the size:
// Chromium once showed 1080p videos that said only their matrix with green up to 27 levels too
// strong, while the default size looked right.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/browser.hpp"
#include "support/pack_builder.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

constexpr int kScreenWidth = 312;
constexpr int kTileColumns = 50;
constexpr int kTileRows = 18;
constexpr int kChannels = 3;
// The frame is compared once the screen is drawn, well inside its hold.
constexpr std::size_t kDrawnPacks = 1500;
constexpr const char* kSeekSeconds = "5";
// Mean absolute error of each channel: about 0.5 to 0.9 where the colours are said right.
constexpr double kMostMeanError = 2.0;

// Sixteen colours of 4 bits a channel: the saturated ones, where a wrong matrix shows most, greys
// and a few mixed ones.
const EightColors kLowColors{Rgb{0, 0, 0},   Rgb{15, 0, 0},  Rgb{0, 15, 0},  Rgb{0, 0, 15},
                             Rgb{15, 15, 0}, Rgb{0, 15, 15}, Rgb{15, 0, 15}, Rgb{15, 15, 15}};
const EightColors kHighColors{Rgb{8, 8, 8},  Rgb{12, 6, 3},  Rgb{3, 9, 12}, Rgb{10, 2, 6},
                              Rgb{6, 12, 2}, Rgb{15, 10, 8}, Rgb{4, 4, 10}, Rgb{9, 15, 9}};

// Six seconds: a grey border around stripes of the sixteen colours, each row of tiles shifted
// by one colour, drawn tile by tile in the first 904 packs.
std::vector<std::uint8_t> striped_song() {
  constexpr std::uint8_t kGrey = 8;
  constexpr std::size_t kColors = 16;
  PackStream stream;
  stream.add(load_color_table_low(kLowColors)).add(load_color_table_high(kHighColors));
  stream.add(memory_preset(0)).add(border_preset(kGrey));
  for (int row = 0; row < kTileRows; ++row) {
    for (int column = 0; column < kTileColumns; ++column) {
      const auto color =
          static_cast<std::uint8_t>((column * kColors / kTileColumns + row) % kColors);
      stream.add(tile_block({.color0 = 0,
                             .color1 = color,
                             .row = static_cast<std::uint8_t>(row),
                             .column = static_cast<std::uint8_t>(column),
                             .pattern = kFullPattern}));
    }
  }
  stream.add_repeated(empty_pack(), 6 * kPacksEachSecond - stream.pack_count());
  return stream.bytes();
}

struct ColorCase {
  const char* name;
  std::vector<std::string> options;
  int width;  // of the picture
  int height;
  int scale;  // screen pixels to picture pixels
  int left;   // where the screen starts in the picture; the border's colour is around it
  int top;
};

// The mean absolute difference of each channel between `shown` and `snapshot` placed as `test`
// places it, every picture pixel counted.
std::array<double, kChannels> mean_errors(const Picture& shown,
                                          const std::vector<std::uint8_t>& snapshot,
                                          const ColorCase& test) {
  std::array<double, kChannels> totals{};
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const int column = (x - test.left) / test.scale;
      const int row = (y - test.top) / test.scale;
      const bool inside = x >= test.left && y >= test.top && column < kScreenWidth &&
                          row < static_cast<int>(snapshot.size() / kChannels / kScreenWidth);
      const std::size_t offset = inside
                                     ? kChannels * (static_cast<std::size_t>(row) * kScreenWidth +
                                                    static_cast<std::size_t>(column))
                                     : 0;  // the border's colour
      const std::array<int, kChannels> pixel = shown.at(x, y);
      for (int channel = 0; channel < kChannels; ++channel) {
        totals[channel] += std::abs(pixel[channel] - snapshot.at(offset + channel));
      }
    }
  }
  for (double& total : totals) {
    total /= static_cast<double>(shown.width) * shown.height;
  }
  return totals;
}

TEST(VideoColors, ChromiumShowsTheSnapshotsColoursAtEverySize) {
  const TempDir dir;
  const std::string song = dir.file("song.cdg");
  write_file(song, striped_song());
  const std::vector<std::uint8_t> snapshot = snapshot_pixels(song, kDrawnPacks);
  const std::string page =
      "<!doctype html><body style=\"margin:0\"><canvas id=c></canvas>"
      "<video id=v muted preload=auto></video>";
  write_file(dir.file("seek.html"),
             {reinterpret_cast<const std::uint8_t*>(page.data()), page.size()});
  const ColorCase cases[] = {
      {"default", {}, 624, 432, 2, 0, 0},
      {"1080", {"--height", "1080"}, 1920, 1080, 5, 180, 0},
      {"lossless", {"--lossless"}, 312, 216, 1, 0, 0},
  };
  for (const ColorCase& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string video = std::string(test.name) + ".mp4";
    std::vector<std::string> arguments = test.options;
    arguments.insert(arguments.end(), {song, dir.file(video)});
    const RunResult made = run_tilegrab_video(arguments);
    ASSERT_EQ(made.exit_status, 0) << made.stderr_text;
    const std::string shots = dir.file(std::string("shots_") + test.name);
    const RunResult run = run_browser_script({.root = dir.path(),
                                              .script = "video_seek_page.mjs",
                                              .out_dir = shots,
                                              .arguments = {video, kSeekSeconds}});
    TILEGRAB_SKIP_WITHOUT_BROWSER(run);
    ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
    const Picture shown = png_picture(shots + "/seek_0.png");
    ASSERT_EQ(shown.width, test.width);
    ASSERT_EQ(shown.height, test.height);
    const std::array<double, kChannels> errors = mean_errors(shown, snapshot, test);
    EXPECT_LE(errors[0], kMostMeanError) << "red";
    EXPECT_LE(errors[1], kMostMeanError) << "green";
    EXPECT_LE(errors[2], kMostMeanError) << "blue";
  }
}

}  // namespace
}  // namespace tilegrab::testing
