// frame_clock_test.cpp - screens fall on the frame whose middle they are on at, within half a
// frame, at whole and television rates; a video has the whole frames that last all its packs;
// and keyframe spans start where the clock's time passes each span
#include "timeline/frame_clock.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tilegrab {
namespace {

TEST(FrameClock, WithoutARateEveryPackIsATick) {
  const FrameClock clock(std::nullopt);
  EXPECT_FALSE(clock.constant_rate());
  EXPECT_EQ(clock.ticks_per_second(), (FrameRate{300, 1}));
  EXPECT_EQ(clock.first_frame(12345), 12345U);
  EXPECT_EQ(clock.frame_count(45000), 45000U);
}

// At every common rate, each screen appears within half a frame of its first pack, and a later
// pack never maps to an earlier frame.
TEST(FrameClock, AConstantRateIsWithinHalfAFrame) {
  for (const FrameRate rate :
       {FrameRate{1, 1}, FrameRate{24, 1}, FrameRate{25, 1}, FrameRate{30, 1}, FrameRate{60, 1},
        FrameRate{299, 1}, FrameRate{300, 1}, FrameRate{30000, 1001}, FrameRate{24000, 1001},
        FrameRate{60000, 1001}, FrameRate{25, 2}}) {
    SCOPED_TRACE(std::to_string(rate.frames) + "/" + std::to_string(rate.seconds));
    const FrameClock clock(rate);
    const double frame_seconds = static_cast<double>(rate.seconds) / rate.frames;
    std::uint64_t previous = 0;
    for (std::uint64_t pack = 0; pack < 3000; ++pack) {
      const std::uint64_t frame = clock.first_frame(pack);
      const double error =
          static_cast<double>(frame) * frame_seconds - static_cast<double>(pack) / 300;
      ASSERT_LE(std::abs(error), 0.5 * frame_seconds + 1e-12) << pack;
      ASSERT_GE(frame, previous) << pack;
      previous = frame;
    }
  }
}

TEST(FrameClock, ExactCases) {
  struct Case {
    FrameRate rate;
    std::uint64_t pack;
    std::uint64_t first_frame;
  };
  // At 30 frames a second frame 1 covers packs 10 to 19, its middle pack 15. At 29.97 frame 0's
  // middle is pack 5.005 and frame 1's pack 15.015.
  const Case cases[] = {
      {{30, 1}, 0, 0},       {{30, 1}, 5, 0},        {{30, 1}, 6, 1},
      {{30, 1}, 15, 1},      {{30, 1}, 16, 2},       {{30000, 1001}, 5, 0},
      {{30000, 1001}, 6, 1}, {{30000, 1001}, 15, 1}, {{30000, 1001}, 16, 2},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(FrameClock(test.rate).first_frame(test.pack), test.first_frame)
        << test.rate.frames << "/" << test.rate.seconds << " pack " << test.pack;
  }
  // A video lasts at least as long as its packs: 45000 packs are 150 s, 4500 frames at 30 and
  // 4495.5 at 29.97, so 4496; 18000 packs are 60 s, 1798.2 frames at 29.97, so 1799 (1798 would
  // end 7 ms early); 4 packs are 0.4 frames, so 1.
  EXPECT_EQ(FrameClock(FrameRate{30, 1}).frame_count(45000), 4500U);
  EXPECT_EQ(FrameClock(FrameRate{30000, 1001}).frame_count(45000), 4496U);
  EXPECT_EQ(FrameClock(FrameRate{30000, 1001}).frame_count(18000), 1799U);
  EXPECT_EQ(FrameClock(FrameRate{30, 1}).frame_count(4), 1U);
  EXPECT_EQ(FrameClock(FrameRate{30, 1}).frame_count(0), 0U);
}

// Spans of 600 packs (2 s): tick 600 starts the second at 300 ticks a second, tick 60 at 30;
// at 29.97 tick 59 starts 1.969 s in and tick 60 2.002 s in, tick 1198 39.973 s and 1199 40.007 s.
TEST(FrameClock, SpansPassWithTheClocksTime) {
  struct Case {
    std::optional<FrameRate> rate;
    std::uint64_t tick;
    std::uint64_t spans;
  };
  const Case cases[] = {
      {std::nullopt, 599, 0},
      {std::nullopt, 600, 1},
      {std::nullopt, 1800, 3},
      {FrameRate{30, 1}, 59, 0},
      {FrameRate{30, 1}, 60, 1},
      {FrameRate{30000, 1001}, 59, 0},
      {FrameRate{30000, 1001}, 60, 1},
      {FrameRate{30000, 1001}, 1198, 19},
      {FrameRate{30000, 1001}, 1199, 20},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(FrameClock(test.rate).spans_before(test.tick, 600), test.spans) << test.tick;
  }
}

// At tempo 0.8 a pack lasts 1/240 s and at 1.25 1/375 s; the spans and the frames of a constant
// rate keep the video's own seconds. Without a rate a tick is still a pack: the half second from
// 0.5 s starts at pack 120 at 0.8, and at pack 187.5, tick 188, at 1.25.
TEST(FrameClock, AnotherTempoStretchesThePacksAndNotTheSeconds) {
  const FrameRate slower = packs_per_second_at(800);
  const FrameRate faster = packs_per_second_at(1250);
  EXPECT_EQ(slower, (FrameRate{240, 1}));
  EXPECT_EQ(faster, (FrameRate{375, 1}));
  EXPECT_EQ(packs_per_second_at(1234), (FrameRate{1851, 5}));
  const FrameClock packs(std::nullopt, slower);
  EXPECT_EQ(packs.ticks_per_second(), slower);
  EXPECT_EQ(packs.first_frame(300), 300U);
  EXPECT_EQ(packs.frame_count(45000), 45000U);
  EXPECT_EQ(packs.span_start(1, 150), 120U);
  EXPECT_EQ(packs.spans_before(479, 600), 0U);
  EXPECT_EQ(packs.spans_before(480, 600), 1U);
  EXPECT_EQ(FrameClock(std::nullopt, faster).span_start(1, 150), 188U);
  EXPECT_EQ(FrameClock(std::nullopt).span_start(3, 150), 450U);
  // At 30 frames a second pack 300 is at 1.25 s, the middle of frame 37; 45000 packs are 187.5 s.
  const FrameClock frames(FrameRate{30, 1}, slower);
  EXPECT_EQ(frames.first_frame(300), 37U);
  EXPECT_EQ(frames.first_frame(301), 38U);
  EXPECT_EQ(frames.frame_count(45000), 5625U);
  EXPECT_EQ(frames.spans_before(60, 600), 1U);
}

// A count times a rate's terms passes 64 bits long before the quotient would: each of these
// products does (2^50 packs times 60000, say), and each result is the exact one, rounded up for
// frames and span starts and down for spans passed.
TEST(FrameClock, ProductsPastSixtyFourBitsAreExact) {
  const FrameRate tempo = packs_per_second_at(1234);
  EXPECT_EQ(FrameClock(FrameRate{30000, 1001}).first_frame(std::uint64_t{1} << 50),
            112477513171091U);
  EXPECT_EQ(FrameClock(FrameRate{30000, 1001}, tempo).frame_count((std::uint64_t{1} << 48) + 12345),
            22787178520265U);
  EXPECT_EQ(FrameClock(FrameRate{24000, 1001}).spans_before((std::uint64_t{1} << 55) + 7, 600),
            751350537832977U);
  EXPECT_EQ(FrameClock(std::nullopt, tempo).span_start((std::uint64_t{1} << 52) + 3, 150),
            833616291026279365U);
}

}  // namespace
}  // namespace tilegrab
