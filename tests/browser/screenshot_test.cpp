// screenshot_test.cpp - the browser harness: what a screenshot holds, and no network but its own
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/browser.hpp"
#include "support/png_reader.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

constexpr int kWidth = 6;
constexpr int kHeight = 4;

void write_pixels_page(const TempDir& dir) {
  const std::string page =
      "<!doctype html><body style=\"margin:0\"><canvas id=c width=6 height=4></canvas>";
  write_file(dir.file("pixels.html"),
             {reinterpret_cast<const std::uint8_t*>(page.data()), page.size()});
}

// The other browser tests compare screenshots with tilegrab's frames byte for byte, which holds
// only where Chromium keeps a canvas's pixels as they are at a device scale of 1.
TEST(BrowserHarness, AScreenshotAtScaleOneHoldsTheCanvasPixelsExactly) {
  const TempDir dir;
  write_pixels_page(dir);
  const RunResult run = run_browser_script(
      {.root = dir.path(), .script = "pixels_page.mjs", .out_dir = dir.file("shots")});
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;

  const DecodedPng shot = read_png(dir.file("shots/canvas.png"));
  ASSERT_EQ(shot.width, static_cast<std::uint32_t>(kWidth));
  ASSERT_EQ(shot.height, static_cast<std::uint32_t>(kHeight));
  const std::size_t channels = shot.pixels.size() / (kWidth * kHeight);
  ASSERT_GE(channels, 3u);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = channels * static_cast<std::size_t>(y * kWidth + x);
      EXPECT_EQ(shot.pixels[at], 40 * x) << x << "," << y;
      EXPECT_EQ(shot.pixels[at + 1], 60 * y) << x << "," << y;
      EXPECT_EQ(shot.pixels[at + 2], 7 * x + 11 * y) << x << "," << y;
    }
  }
}

// A page that works only with a network would pass on a developer's machine and fail a user's.
TEST(BrowserHarness, ARequestOutsideTheServedFolderFailsTheRun) {
  const TempDir dir;
  write_pixels_page(dir);
  const RunResult run = run_browser_script({.root = dir.path(),
                                            .script = "pixels_page.mjs",
                                            .out_dir = dir.file("shots"),
                                            .arguments = {"fetch-elsewhere"}});
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(
      run.stderr_text.find("requests outside the served folder: http://192.0.2.1/elsewhere.js"),
      std::string::npos)
      << run.stderr_text;
}

}  // namespace
}  // namespace tilegrab::testing
