// render_frame_test.cpp - the renderer's geometry, colours and plane composition
#include "render/render_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "render/reference_renderer.hpp"
#include "support/simd_targets.hpp"
#include "support/tile_pixels.hpp"

namespace tilegrab {
namespace {

using testing::reference_render;
using testing::set_color_index;

// Checks render_frame against hand-worked pixels and against reference_render. The hand-worked
// tests set a few palette entries or memory pixels in a state, render it, then read single pixels
// with pixel_at or count a colour over the whole frame with count_pixels. The tests that compare
// with the reference use first_difference, which tells where the bytes part, and their fixed seeds
// make a failure repeatable. The last test checks that a state outside its ranges ends the
// process.
Rgb pixel_at(const FrameImage& frame, std::size_t x, std::size_t y) {
  const std::uint8_t* pixel = frame.bytes().data() + y * kFrameRowBytes + x * kBytesPerPixel;
  return Rgb{pixel[0], pixel[1], pixel[2]};
}

std::size_t count_pixels(const FrameImage& frame, const Rgb& color) {
  std::size_t count = 0;
  for (std::size_t y = 0; y < kFrameHeight; ++y) {
    for (std::size_t x = 0; x < kFrameWidth; ++x) {
      count += pixel_at(frame, x, y) == color ? 1 : 0;
    }
  }
  return count;
}

// The byte offset of the first difference, or -1 when the frame equals `expected`.
long first_difference(const FrameImage& frame, const std::vector<std::uint8_t>& expected) {
  const auto bytes = frame.bytes();
  // The sizes are compared first because std::mismatch reads as many bytes from expected as the
  // frame has. A result of 0 can therefore mean a wrong size as well as a wrong first byte.
  if (expected.size() != bytes.size()) {
    return 0;
  }
  const auto mismatch = std::mismatch(bytes.begin(), bytes.end(), expected.begin());
  return mismatch.first == bytes.end() ? -1 : mismatch.first - bytes.begin();
}

std::unique_ptr<DisplayState> new_state() {
  return std::make_unique<DisplayState>();
}

constexpr Rgb kWhite{15, 15, 15};
// kWhite as it appears in a frame: 15 * 16 + 8 = 248.
constexpr Rgb kWhiteOut{248, 248, 248};

TEST(RenderFrame, NewStateIsAllEightInBothModes) {
  const auto state = new_state();
  for (const DecodeMode mode : {DecodeMode::cdg, DecodeMode::cdeg}) {
    // A zero palette component comes out as 8, not 0, because a four-bit value c is shown as c *
    // 16 + 8.
    const FrameImage frame = render_frame(*state, mode);
    EXPECT_TRUE(std::ranges::all_of(frame.bytes(), [](std::uint8_t b) { return b == 8; }));
  }
}

// The origins and offsets scroll the primary plane. The tile and pixel fields name the memory
// pixel to mark, and image_x and image_y the place in the frame where it must appear. The name
// becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct PlacementCase {
  std::string name;
  std::uint64_t origin_row, origin_column, offset_x, offset_y;
  std::size_t image_x, image_y;
  std::size_t tile_row, tile_column, pixel_row, pixel_column;
};

// GoogleTest finds this overload by argument lookup and prints the case name on failure; without
// it the struct would be dumped as raw bytes.
void PrintTo(const PlacementCase& test, std::ostream* out) {
  *out << test.name;
}

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// One memory pixel is marked: it must show at the image pixel given, and nowhere else.
TEST_P(Placement, MarkedMemoryPixelShowsAtItsImagePixelOnly) {
  const PlacementCase& c = GetParam();
  const auto state = new_state();
  PlaneState& plane = state->planes[0];
  plane.origin_row = c.origin_row;
  plane.origin_column = c.origin_column;
  plane.pixel_offset_x = c.offset_x;
  plane.pixel_offset_y = c.offset_y;
  plane.palette[1] = kWhite;
  set_color_index(state->pixels[0], c.tile_row, c.tile_column, c.pixel_row, c.pixel_column, 1);
  const FrameImage frame = render_frame(*state, DecodeMode::cdg);
  EXPECT_EQ(pixel_at(frame, c.image_x, c.image_y), kWhiteOut);
  // Exactly one is right even with wrapping: memory is 50 * 6 = 300 by 18 * 12 = 216 pixels,
  // larger than the 288 by 192 picture, so no memory pixel can show twice.
  EXPECT_EQ(count_pixels(frame, kWhiteOut), 1U);
}

// The wrap cases sit on both sides of a memory edge. With origin column 48 and offset 3, x = 14
// gives 14 - 6 + 3 = 11, so column 48 + 1 = 49, pixel 5; x = 15 gives 12, so column 50, which
// wraps to 0, pixel 0.
INSTANTIATE_TEST_SUITE_P(
    RenderFrame, Placement,
    ::testing::Values(PlacementCase{"ZeroScrollTopLeft", 0, 0, 0, 0, 12, 12, 1, 1, 0, 0},
                      PlacementCase{"ZeroScrollBottomRight", 0, 0, 0, 0, 299, 203, 16, 48, 11, 5},
                      PlacementCase{"MaxOffsetsTopLeft", 0, 0, 5, 11, 12, 12, 1, 1, 11, 5},
                      PlacementCase{"MaxOffsetsBottomRight", 0, 0, 5, 11, 299, 203, 17, 49, 10, 4},
                      PlacementCase{"LastOriginsTopLeft", 17, 49, 0, 0, 12, 12, 0, 0, 0, 0},
                      PlacementCase{"LastOriginsBottomRight", 17, 49, 0, 0, 299, 203, 15, 47, 11,
                                    5},
                      PlacementCase{"RowWrapBefore", 16, 0, 0, 11, 12, 12, 17, 1, 11, 0},
                      PlacementCase{"RowWrapAfter", 16, 0, 0, 11, 12, 13, 0, 1, 0, 0},
                      PlacementCase{"ColumnWrapBefore", 0, 48, 3, 0, 14, 12, 1, 49, 0, 5},
                      PlacementCase{"ColumnWrapAfter", 0, 48, 3, 0, 15, 12, 1, 0, 0, 0}),
    [](const auto& test_case) { return test_case.param.name; });

TEST(RenderFrame, OuterMemoryTilesStayHiddenWithoutScroll) {
  const auto state = new_state();
  state->planes[0].palette[1] = kWhite;
  for (std::size_t row = 0; row < kTileRows; ++row) {
    for (std::size_t column = 0; column < kTileColumns; ++column) {
      // Without scroll the picture shows tile rows 1 to 16 and columns 1 to 48, so this outer ring
      // lies wholly outside it.
      if (row == 0 || row == kTileRows - 1 || column == 0 || column == kTileColumns - 1) {
        for (std::size_t y = 0; y < kTileHeight; ++y) {
          for (std::size_t x = 0; x < kTileWidth; ++x) {
            set_color_index(state->pixels[0], row, column, y, x, 1);
          }
        }
      }
    }
  }
  EXPECT_EQ(count_pixels(render_frame(*state, DecodeMode::cdg), kWhiteOut), 0U);
}

TEST(RenderFrame, FourBitComponentsExpandToMidSteps) {
  const struct {
    Rgb palette_entry;
    Rgb expected;
  } cases[] = {{{15, 15, 15}, {248, 248, 248}}, {{0, 0, 0}, {8, 8, 8}}, {{1, 2, 3}, {24, 40, 56}}};
  for (const auto& c : cases) {
    const auto state = new_state();
    state->planes[0].palette[0] = c.palette_entry;
    // The probe lies inside the picture, where a new state's memory holds index 0, the entry set
    // above. Component 3 gives 3 * 16 + 8 = 56.
    EXPECT_EQ(pixel_at(render_frame(*state, DecodeMode::cdg), 150, 100), c.expected);
  }
}

TEST(RenderFrame, BorderBandsShowOnlyTheBorderColour) {
  std::mt19937 random(7);
  // The picture is random so that any of it leaking into the border is likely to show. The Mixed
  // setting must not matter, since the frame is rendered in cdg mode.
  auto state = std::make_unique<DisplayState>(testing::random_state(random, DisplayMode::Mixed));
  state->planes[0].border_color = 5;
  state->planes[0].palette[5] = Rgb{15, 0, 0};
  const FrameImage frame = render_frame(*state, DecodeMode::cdg);
  for (std::size_t y = 0; y < kFrameHeight; ++y) {
    for (std::size_t x = 0; x < kFrameWidth; ++x) {
      if (x < 12 || x >= 300 || y < 12 || y >= 204) {
        // ASSERT stops at the first wrong pixel, where EXPECT could report thousands.
        ASSERT_EQ(pixel_at(frame, x, y), (Rgb{248, 8, 8})) << "at " << x << "," << y;
      }
    }
  }
}

TEST(RenderFrame, MixedAddsComponentsAndSaturates) {
  // The first case meets both sides of the limit: 8 + 8 = 16 saturates to 255, while 0 + 15 = 15
  // still gives 248. In the second, 7 + 0 gives 7 * 16 + 8 = 120.
  const struct {
    Rgb primary, secondary, expected;
  } cases[] = {{{8, 0, 15}, {8, 15, 0}, {255, 248, 248}}, {{7, 0, 0}, {0, 0, 0}, {120, 8, 8}}};
  for (const auto& c : cases) {
    const auto state = new_state();
    state->display_mode = DisplayMode::Mixed;
    state->planes[0].palette[0] = c.primary;
    state->planes[1].palette[0] = c.secondary;
    const FrameImage frame = render_frame(*state, DecodeMode::cdeg);
    EXPECT_EQ(pixel_at(frame, 150, 100), c.expected);
    // The corner is border, and border colour 0 in both planes picks the same two palette entries,
    // so the border must be mixed too.
    EXPECT_EQ(pixel_at(frame, 0, 0), c.expected);
  }
}

TEST(RenderFrame, Color256TakesLowBitsFromPrimaryAndHighBitsFromSecondary) {
  const auto state = new_state();
  state->display_mode = DisplayMode::Color256;
  std::ranges::fill(state->pixels[0].bytes, 0);
  std::ranges::fill(state->pixels[1].bytes, 0);
  for (std::size_t row = 0; row < kTileRows; ++row) {
    for (std::size_t column = 0; column < kTileColumns; ++column) {
      for (std::size_t y = 0; y < kTileHeight; ++y) {
        for (std::size_t x = 0; x < kTileWidth; ++x) {
          set_color_index(state->pixels[0], row, column, y, x, 3);
          set_color_index(state->pixels[1], row, column, y, x, 10);
        }
      }
    }
  }
  state->planes[0].border_color = 2;
  state->planes[1].border_color = 1;
  // Picture pixels have index 3 + 16 * 10 = 163 and border pixels 2 + 16 * 1 = 18. Swapping the
  // planes would give 58 and 33 instead.
  state->palette_256_rgb[163] = Rgb{1, 2, 3};
  state->palette_256_rgb[18] = Rgb{4, 5, 6};
  const FrameImage frame = render_frame(*state, DecodeMode::cdeg);
  EXPECT_EQ(count_pixels(frame, Rgb{1, 2, 3}), std::size_t{288 * 192});
  // The two counts add up to the whole frame, so no pixel may have a third colour.
  EXPECT_EQ(count_pixels(frame, Rgb{4, 5, 6}), kFrameWidth * kFrameHeight - std::size_t{288 * 192});
}

// Each plane's marker moves with that plane's own origin; the border stays in place.
TEST(RenderFrame, ExtendedModesScrollEachPlaneByItsOwnPosition) {
  for (const DisplayMode display_mode : {DisplayMode::Mixed, DisplayMode::Color256}) {
    const auto state = new_state();
    state->display_mode = display_mode;
    state->planes[0].palette[1] = Rgb{15, 0, 0};
    state->planes[1].palette[1] = Rgb{0, 15, 0};
    // These entries repeat what Mixed makes of the palettes, so both modes share the expectations
    // below. A primary marker alone has index 1 and a secondary marker alone has 16 * 1 = 16.
    state->palette_256_rgb[1] = Rgb{248, 8, 8};
    state->palette_256_rgb[16] = Rgb{8, 248, 8};
    state->palette_256_rgb[0] = Rgb{8, 8, 8};
    set_color_index(state->pixels[0], 1, 1, 0, 0, 1);
    set_color_index(state->pixels[1], 1, 1, 0, 0, 1);
    // Secondary memory tile (1, 1) lands on screen tile (1 - 17 mod 18, 1 - 47 mod 50) = (2, 4).
    state->planes[1].origin_row = 17;
    state->planes[1].origin_column = 47;
    const FrameImage frame = render_frame(*state, DecodeMode::cdeg);
    EXPECT_EQ(pixel_at(frame, 12, 12), (Rgb{248, 8, 8}));
    // Screen tile row 2, column 4 starts at y = 2 * 12 = 24 and x = 6 + 4 * 6 = 30.
    EXPECT_EQ(pixel_at(frame, 30, 24), (Rgb{8, 248, 8}));
    EXPECT_EQ(count_pixels(frame, Rgb{8, 8, 8}), kFrameWidth * kFrameHeight - 2);
  }
}

TEST(RenderFrame, ModeCdgIgnoresDisplayMode) {
  std::mt19937 random(11);
  // SecondaryOnly would show the other plane if cdg mode obeyed it, so the comparison with the
  // primary plane alone would fail.
  auto state =
      std::make_unique<DisplayState>(testing::random_state(random, DisplayMode::SecondaryOnly));
  const FrameImage cdg = render_frame(*state, DecodeMode::cdg);
  EXPECT_TRUE(cdg == render_plane(state->planes[0], state->pixels[0]));
  state->display_mode = DisplayMode::PrimaryOnly;
  EXPECT_TRUE(cdg == render_frame(*state, DecodeMode::cdeg));
}

// Every display mode with every instruction set the row kernels are built for, on random states.
TEST(RenderFrame, MatchesReferenceOnRandomStatesInEveryModeAndInstructionSet) {
  const struct {
    DecodeMode mode;
    DisplayMode display_mode;
  } cases[] = {{DecodeMode::cdg, DisplayMode::Mixed},
               {DecodeMode::cdeg, DisplayMode::PrimaryOnly},
               {DecodeMode::cdeg, DisplayMode::SecondaryOnly},
               {DecodeMode::cdeg, DisplayMode::Mixed},
               {DecodeMode::cdeg, DisplayMode::Color256}};
  testing::for_each_simd_target([&] {
    // Seeding inside the callback gives every instruction set the same sequence of states.
    std::mt19937 random(2024);
    for (const auto& c : cases) {
      for (int round = 0; round < 12; ++round) {
        const auto state =
            std::make_unique<DisplayState>(testing::random_state(random, c.display_mode));
        EXPECT_EQ(first_difference(render_frame(*state, c.mode), reference_render(*state, c.mode)),
                  -1)
            << "display mode " << static_cast<int>(c.display_mode) << ", round " << round;
      }
    }
  });
}

// What copy_rendered_fields copies over a state of other contents renders as the original does.
TEST(RenderFrame, RenderedFieldsCopyRendersLikeTheState) {
  std::mt19937 random(31);
  for (const DecodeMode mode : {DecodeMode::cdg, DecodeMode::cdeg}) {
    for (const DisplayMode display_mode : {DisplayMode::Color256, DisplayMode::PrimaryOnly,
                                           DisplayMode::SecondaryOnly, DisplayMode::Mixed}) {
      const auto state =
          std::make_unique<DisplayState>(testing::random_state(random, display_mode));
      // The target starts with unrelated random contents, so a rendered field that is not copied
      // is likely to change the picture.
      const auto copy =
          std::make_unique<DisplayState>(testing::random_state(random, DisplayMode::Mixed));
      copy_rendered_fields(*state, mode, *copy);
      EXPECT_TRUE(render_frame(*copy, mode) == render_frame(*state, mode))
          << "display mode " << static_cast<int>(display_mode);
    }
  }
}

// A frame rendered again for another state keeps nothing of the first, in any mode.
TEST(RenderFrame, ReusedFrameHoldsOnlyTheNewState) {
  std::mt19937 random(77);
  for (const DisplayMode display_mode :
       {DisplayMode::PrimaryOnly, DisplayMode::Mixed, DisplayMode::Color256}) {
    const auto first = std::make_unique<DisplayState>(testing::random_state(random, display_mode));
    const auto second = std::make_unique<DisplayState>(testing::random_state(random, display_mode));
    FrameImage frame;
    // The order matters: the first render leaves old pixels in the frame, which the second must
    // overwrite completely.
    render_frame_into(*first, DecodeMode::cdeg, frame);
    render_frame_into(*second, DecodeMode::cdeg, frame);
    EXPECT_EQ(first_difference(frame, reference_render(*second, DecodeMode::cdeg)), -1)
        << "display mode " << static_cast<int>(display_mode);
  }
}

// EXPECT_EXIT runs each render in a child process and needs both exit code 101 and the given text
// on standard error. The values are the first ones past their ranges: 16 after colours 0 to 15,
// and 12 after offsets 0 to 11.
TEST(RenderFrameDeathTest, StateOutsideItsRangesStopsTheProgram) {
  const auto border = new_state();
  border->planes[0].border_color = 16;
  EXPECT_EXIT(render_frame(*border, DecodeMode::cdg), ::testing::ExitedWithCode(101),
              "border colour");
  const auto offset = new_state();
  // Mixed in cdeg mode draws the secondary plane, which is where the bad offset is placed.
  offset->display_mode = DisplayMode::Mixed;
  offset->planes[1].pixel_offset_y = 12;
  EXPECT_EXIT(render_frame(*offset, DecodeMode::cdeg), ::testing::ExitedWithCode(101),
              "vertical offset");
}

}  // namespace
}  // namespace tilegrab
