// simd_dispatch_test.cpp - the kernels run the instruction set Highway itself would choose
#include "common/simd_dispatch.hpp"

#include <gtest/gtest.h>

#include <hwy/targets.h>

namespace tilegrab::testing {
namespace {

// Highway's own choice: the best of the compiled targets (the lowest bit) that its detection of
// this processor finds.
std::int64_t highway_choice() {
  const std::int64_t candidates = hwy::SupportedTargets() & HWY_TARGETS;
  return candidates & -candidates;
}

TEST(SimdDispatch, ChoosesWhatHighwayChoosesOnThisProcessor) {
  EXPECT_EQ(chosen_simd_target(), highway_choice()) << hwy::TargetName(chosen_simd_target());
}

// Every target that Highway compiled and finds on this processor can be forced, and holds until
// the choice is undone.
TEST(SimdDispatch, ForcedTargetHoldsUntilUndone) {
  const std::int64_t detected = chosen_simd_target();
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    ASSERT_TRUE(force_simd_target_for_test(target));
    EXPECT_EQ(chosen_simd_target(), target);
  }
  ASSERT_TRUE(force_simd_target_for_test(0));
  EXPECT_EQ(chosen_simd_target(), detected);
}

// A target the kernels cannot run as is refused, and the choice stays: one Highway never
// compiles here, another platform's, the fallback of the other compiler (GCC 12.2 compiles
// HWY_SCALAR, clang HWY_EMU128), and AVX-512 unless this processor has it.
TEST(SimdDispatch, RefusesATargetItCannotHonour) {
  struct Case {
    const char* name;
    std::int64_t target;
    bool honoured;
  };
  const Case cases[] = {
      {"AVX3_DL", HWY_AVX3_DL, false},
      {"NEON", HWY_NEON, false},
      {"the other fallback", (HWY_SCALAR | HWY_EMU128) & ~HWY_STATIC_TARGET, false},
      {"AVX3", HWY_AVX3, (hwy::SupportedTargets() & HWY_TARGETS & HWY_AVX3) != 0},
  };
  ASSERT_TRUE(force_simd_target_for_test(HWY_STATIC_TARGET));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(force_simd_target_for_test(c.target), c.honoured);
    EXPECT_EQ(chosen_simd_target(), c.honoured ? c.target : HWY_STATIC_TARGET);
    ASSERT_TRUE(force_simd_target_for_test(HWY_STATIC_TARGET));
  }
  ASSERT_TRUE(force_simd_target_for_test(0));
}

}  // namespace
}  // namespace tilegrab::testing
