// bench_frames.cpp - the states and frames the render and PNG benchmarks share
#include "bench_frames.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "decoder/apply_pack.hpp"
#include "render/render_frame.hpp"

namespace tilegrab::bench {
namespace {

// A pack count at which this file shows one line of lyrics.
constexpr const char* kTypicalFile = TILEGRAB_CORPUS_DIR "/midiplayer-house-of-the-rising-sun.cdg";
constexpr std::size_t kTypicalPackCount = 20000;

}  // namespace

// The fixed seed gives the same state on every run. The display mode is stored last and takes no
// draw, so states made for different modes hold identical memory and palettes and their render
// times compare like with like.
std::unique_ptr<DisplayState> random_state(DisplayMode display_mode) {
  std::mt19937 random(1);
  auto state = std::make_unique<DisplayState>();
  for (std::size_t plane = 0; plane < kPlaneCount; ++plane) {
    for (std::uint8_t& byte : state->pixels[plane].bytes) {
      byte = static_cast<std::uint8_t>(random());
    }
    PlaneState& p = state->planes[plane];
    // Each remainder keeps its field in range: the offsets add 1 because their maximum is itself
    // valid, while the counts are exclusive limits.
    p.border_color = random() % kPlanePaletteSize;
    p.pixel_offset_x = random() % (kMaxPixelOffsetX + 1);
    p.pixel_offset_y = random() % (kMaxPixelOffsetY + 1);
    p.origin_column = random() % kTileColumns;
    p.origin_row = random() % kTileRows;
    // Plane palettes get 4-bit components, 0 to 15; the 256-colour palette below takes full bytes.
    for (Rgb& color : p.palette) {
      color =
          Rgb{static_cast<std::uint8_t>(random() % 16), static_cast<std::uint8_t>(random() % 16),
              static_cast<std::uint8_t>(random() % 16)};
    }
  }
  for (Rgb& color : state->palette_256_rgb) {
    color = Rgb{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                static_cast<std::uint8_t>(random())};
  }
  state->display_mode = display_mode;
  return state;
}

// Replays the file's packs into a fresh state and renders the state they leave. A file that cannot
// be opened gives nullptr, which callers must test.
std::unique_ptr<FrameImage> typical_frame() {
  std::ifstream file(kTypicalFile, std::ios::binary);
  if (!file) {
    return nullptr;
  }
  const std::vector<std::uint8_t> packs{std::istreambuf_iterator<char>(file), {}};
  auto state = std::make_unique<DisplayState>();
  // A file shorter than the cap is decoded to its end: 15000 packs give 15000 steps, 30000 give
  // 20000.
  const std::size_t count = std::min(kTypicalPackCount, pack_count(packs));
  for (std::size_t index = 0; index < count; ++index) {
    (void)apply_pack(*state, pack_at(packs, index), DecodeMode::cdg);
  }
  return std::make_unique<FrameImage>(render_frame(*state, DecodeMode::cdg));
}

// Seeded apart from random_state, and just as repeatable.
std::unique_ptr<FrameImage> random_frame() {
  std::mt19937 random(2);
  auto frame = std::make_unique<FrameImage>();
  for (std::uint8_t& byte : frame->bytes()) {
    byte = static_cast<std::uint8_t>(random());
  }
  return frame;
}

}  // namespace tilegrab::bench
