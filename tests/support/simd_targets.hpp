// simd_targets.hpp - runs a check once for every instruction set the vector kernels were built for
#pragma once

#include <gtest/gtest.h>

#include <hwy/targets.h>
#include <cstdint>
#include <iostream>

#include "common/simd_dispatch.hpp"

namespace tilegrab::testing {

// Calls `check()` once for each instruction set that the kernels were compiled for and this
// processor runs (AVX2, SSE4, SSSE3 and the portable fallback on a recent x86-64), with every
// kernel's dispatch forced to it; failures name the instruction set. One that the dispatch
// refuses is left out, and said so.
template <typename Check>
void for_each_simd_target(Check check) {
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    if (!force_simd_target_for_test(target)) {
      std::cout << "not checked on " << hwy::TargetName(target)
                << ": the kernels' dispatch refuses it\n";
      continue;
    }
    SCOPED_TRACE(hwy::TargetName(target));
    check();
  }
  force_simd_target_for_test(0);
}

}  // namespace tilegrab::testing
