// simd_dispatch.cpp - which instruction set the vector kernels run on, chosen once per process
#include "common/simd_dispatch.hpp"

#include <hwy/detect_targets.h>

#include <atomic>

namespace tilegrab {
namespace {

constexpr std::size_t kNotForced = kSimdTargetCount;
std::atomic<std::size_t> forced_target{kNotForced};

// Each of Highway's x86 targets needs the features of the ones below it and its own; the
// compiler's runtime also checks that the system saves the wider registers. Highway's AVX2 target
// also enables F16C and LZCNT, which no processor with AVX2 and BMI2 lacks, which these kernels
// never use, and which clang's version of the check cannot name.
bool runs(SimdTarget target) {
#if HWY_ARCH_X86
  switch (target) {
    case SimdTarget::kAvx3:
      return runs(SimdTarget::kAvx2) && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512bw");
    case SimdTarget::kAvx2:
      return runs(SimdTarget::kSse4) && __builtin_cpu_supports("avx") &&
             __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
    case SimdTarget::kSse4:
      return runs(SimdTarget::kSsse3) && __builtin_cpu_supports("sse4.1") &&
             __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
             __builtin_cpu_supports("aes");
    case SimdTarget::kSsse3:
      return __builtin_cpu_supports("ssse3");
    case SimdTarget::kBaseline:
      return true;
  }
  return false;
#else
  return target == SimdTarget::kBaseline;
#endif
}

SimdTarget detect() {
  for (std::size_t target = 0; target < kSimdTargetCount; ++target) {
    if (runs(static_cast<SimdTarget>(target))) {
      return static_cast<SimdTarget>(target);
    }
  }
  return SimdTarget::kBaseline;
}

}  // namespace

SimdTarget chosen_simd_target() {
  static const SimdTarget detected = detect();
  const std::size_t forced = forced_target.load(std::memory_order_relaxed);
  return forced == kNotForced ? detected : static_cast<SimdTarget>(forced);
}

void force_simd_target_for_test(std::int64_t target) {
  std::size_t forced = kNotForced;
  switch (target) {
    case 0:
      break;
    case HWY_AVX3_DL:
    case HWY_AVX3:
      forced = static_cast<std::size_t>(SimdTarget::kAvx3);
      break;
    case HWY_AVX2:
      forced = static_cast<std::size_t>(SimdTarget::kAvx2);
      break;
    case HWY_SSE4:
      forced = static_cast<std::size_t>(SimdTarget::kSse4);
      break;
    case HWY_SSSE3:
      forced = static_cast<std::size_t>(SimdTarget::kSsse3);
      break;
    default:
      forced = static_cast<std::size_t>(SimdTarget::kBaseline);
      break;
  }
  forced_target.store(forced, std::memory_order_relaxed);
}

}  // namespace tilegrab
