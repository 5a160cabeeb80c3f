// invariant_checks_test.cpp - the decoder's two internal checks stop the program with their
// messages; no pack stream reaches them, so the state is set up by hand
#include <gtest/gtest.h>

#include "decoder_test_support.hpp"

namespace tilegrab::testing {
namespace {

TEST(InvariantCheckDeathTest, Color256WithOneWritePlaneStops) {
  using enum WriteMode;
  const struct {
    WriteMode write;
    const char* message;
  } cases[] = {
      {Primary, "write mode Primary should be impossible for 256-color display mode"},
      {Secondary, "write mode Secondary should be impossible for 256-color display mode"},
  };
  for (const auto& c : cases) {
    DisplayState state;
    state.display_mode = DisplayMode::Color256;
    state.write_mode = c.write;
    EXPECT_EXIT(run_pack(state, memory_preset(1)), ::testing::ExitedWithCode(101), c.message);
  }
}

TEST(InvariantCheckDeathTest, PaletteLoadAtAnotherStartStops) {
  const PackBytes pack = load_color_table_low(eight_of(Rgb{1, 2, 3}));
  PlaneState plane;
  EXPECT_EXIT(plane.load_palette(Pack(std::span<const std::uint8_t, kPackBytes>(pack)), 4),
              ::testing::ExitedWithCode(101),
              "assertion failed: load_start_index == 0 \\|\\| load_start_index == 8");
}

}  // namespace
}  // namespace tilegrab::testing
