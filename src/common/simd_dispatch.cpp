// simd_dispatch.cpp - which instruction set the vector kernels run on, chosen once per process
#include "common/simd_dispatch.hpp"

#include <atomic>

namespace tilegrab {
namespace {

constexpr std::size_t kBaselineIndex = kSimdTargetCount - 1;
constexpr std::size_t kNotForced = kSimdTargetCount;
std::atomic<std::size_t> forced_index{kNotForced};

bool compiled(std::size_t index) {
  return (HWY_TARGETS & kDispatchedTargets[index]) != 0;
}

// Highway's rules for its x86 targets: each needs the features of the ones below it and its own,
// those that HWY_TARGET_STR_* in hwy/ops/set_macros-inl.h lets the compiler use; the compiler's
// runtime also checks that the system saves the wider registers. The AVX2 target lets the
// compiler use F16C as well, which clang's __builtin_cpu_supports cannot name: every processor
// with AVX2 and BMI2 has it, and the compiler emits it only to convert half-precision floats,
// which these kernels never do.
bool runs_x86_target(std::int64_t target) {
#if HWY_ARCH_X86
  switch (target) {
    case HWY_AVX3:
      return runs_x86_target(HWY_AVX2) && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512bw");
    case HWY_AVX2:
      return runs_x86_target(HWY_SSE4) && __builtin_cpu_supports("avx") &&
             __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
    case HWY_SSE4:
      return runs_x86_target(HWY_SSSE3) && __builtin_cpu_supports("sse4.1") &&
             __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
             __builtin_cpu_supports("aes");
    case HWY_SSSE3:
      return __builtin_cpu_supports("ssse3");
  }
#endif
  (void)target;
  return false;
}

// The baseline runs wherever the program does.
bool runs(std::size_t index) {
  return index == kBaselineIndex || runs_x86_target(kDispatchedTargets[index]);
}

bool honoured(std::size_t index) {
  return compiled(index) && runs(index);
}

std::size_t detect() {
  std::size_t index = 0;
  while (!honoured(index)) {
    ++index;
  }
  return index;
}

}  // namespace

namespace detail {

std::size_t chosen_target_index() {
  static const std::size_t detected = detect();
  const std::size_t forced = forced_index.load(std::memory_order_relaxed);
  return forced == kNotForced ? detected : forced;
}

}  // namespace detail

std::int64_t chosen_simd_target() {
  return kDispatchedTargets[detail::chosen_target_index()];
}

bool force_simd_target_for_test(std::int64_t target) {
  if (target == 0) {
    forced_index.store(kNotForced, std::memory_order_relaxed);
    return true;
  }
  for (std::size_t index = 0; index < kSimdTargetCount; ++index) {
    if (kDispatchedTargets[index] == target && honoured(index)) {
      forced_index.store(index, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

}  // namespace tilegrab
