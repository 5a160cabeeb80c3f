// simd_dispatch_test.cpp - the kernels run the instruction set Highway itself would choose
#include "common/simd_dispatch.hpp"

#include <gtest/gtest.h>

#include <hwy/targets.h>

namespace tilegrab::testing {
namespace {

// The best of the instruction sets the kernels are dispatched to among those Highway finds on
// this processor.
SimdTarget best_of(std::int64_t targets) {
  if ((targets & (HWY_AVX3_DL | HWY_AVX3)) != 0) {
    return SimdTarget::kAvx3;
  }
  if ((targets & HWY_AVX2) != 0) {
    return SimdTarget::kAvx2;
  }
  if ((targets & HWY_SSE4) != 0) {
    return SimdTarget::kSse4;
  }
  if ((targets & HWY_SSSE3) != 0) {
    return SimdTarget::kSsse3;
  }
  return SimdTarget::kBaseline;
}

TEST(SimdDispatch, ChoosesWhatHighwayFindsOnThisProcessor) {
  EXPECT_EQ(chosen_simd_target(), best_of(hwy::SupportedTargets()));
}

TEST(SimdDispatch, ForcedTargetHoldsUntilUndone) {
  const SimdTarget detected = chosen_simd_target();
  force_simd_target_for_test(HWY_SSSE3);
  EXPECT_EQ(chosen_simd_target(), SimdTarget::kSsse3);
  force_simd_target_for_test(HWY_SCALAR);
  EXPECT_EQ(chosen_simd_target(), SimdTarget::kBaseline);
  force_simd_target_for_test(0);
  EXPECT_EQ(chosen_simd_target(), detected);
}

}  // namespace
}  // namespace tilegrab::testing
