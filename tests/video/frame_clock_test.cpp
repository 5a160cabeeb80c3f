// frame_clock_test.cpp - screens fall on the frame whose middle they are on at, within half a
// frame, and a video of a whole number of packs has the nearest whole number of frames
#include "video/frame_clock.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tilegrab {
namespace {

TEST(FrameClock, WithoutARateEveryPackIsAFrame) {
  const FrameClock clock(std::nullopt);
  EXPECT_FALSE(clock.constant_rate());
  EXPECT_EQ(clock.rate(), 300U);
  EXPECT_EQ(clock.first_frame(12345), 12345U);
  EXPECT_EQ(clock.frame_count(45000), 45000U);
}

// At every common rate, each screen appears within half a frame of its first pack, and a later
// pack never maps to an earlier frame.
TEST(FrameClock, AConstantRateIsWithinHalfAFrame) {
  for (const std::uint32_t rate : {1U, 24U, 25U, 30U, 50U, 60U, 299U, 300U}) {
    SCOPED_TRACE(rate);
    const FrameClock clock(rate);
    std::uint64_t previous = 0;
    for (std::uint64_t pack = 0; pack < 3000; ++pack) {
      const std::uint64_t frame = clock.first_frame(pack);
      const double error = static_cast<double>(frame) / rate - static_cast<double>(pack) / 300;
      ASSERT_LE(std::abs(error), 0.5 / rate + 1e-12) << pack;
      ASSERT_GE(frame, previous) << pack;
      previous = frame;
    }
  }
}

TEST(FrameClock, ExactCases) {
  const FrameClock clock(30);
  // Frame 1 covers packs 10 to 19; its middle is pack 15.
  EXPECT_EQ(clock.first_frame(0), 0U);
  EXPECT_EQ(clock.first_frame(5), 0U);
  EXPECT_EQ(clock.first_frame(6), 1U);
  EXPECT_EQ(clock.first_frame(15), 1U);
  EXPECT_EQ(clock.first_frame(16), 2U);
  // 45000 packs are 150 s: 4500 frames; 4 packs are 0.4 frames, 5 packs half a frame.
  EXPECT_EQ(clock.frame_count(45000), 4500U);
  EXPECT_EQ(clock.frame_count(4), 0U);
  EXPECT_EQ(clock.frame_count(5), 1U);
}

}  // namespace
}  // namespace tilegrab
