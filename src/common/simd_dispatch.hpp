// simd_dispatch.hpp - which instruction set the vector kernels run on, chosen once per process
//
// Highway compiles each kernel once per instruction set (foreach_target.h). Its own dispatch
// lives in libhwy.so, whose load-time initialiser spends about 5 ms timing the clock for its
// benchmarking code; a snapshot takes about 10 ms. So the kernels are dispatched here instead,
// from the processor's features as the compiler's runtime reports them, and the program needs
// nothing from libhwy.so.
//
// In a kernel's HWY_ONCE section:
//   TILEGRAB_EXPORT_KERNEL(KernelName);                  // its table of compiled versions
//   TILEGRAB_KERNEL(KernelName)(arguments...);           // calls the best one this processor runs
#pragma once

#include <cstddef>
#include <cstdint>

namespace tilegrab {

// The instruction sets a kernel is dispatched to, best first; kBaseline is what the compiler's
// flags allow everywhere (portable code on plain x86-64).
enum class SimdTarget : std::size_t { kAvx3, kAvx2, kSse4, kSsse3, kBaseline };
inline constexpr std::size_t kSimdTargetCount = 5;

// The best of them this processor runs, detected on first use.
SimdTarget chosen_simd_target();

// For tests: makes the kernels run `target` (a Highway target bit, such as HWY_AVX2) as if it
// were the best this processor runs; 0 returns to the detected one.
void force_simd_target_for_test(std::int64_t target);

namespace detail {
// The first compiled version at or below the chosen target; the baseline is always compiled.
template <typename Kernel>
Kernel pick_kernel(const Kernel (&versions)[kSimdTargetCount]) {
  for (auto target = static_cast<std::size_t>(chosen_simd_target()); target < kSimdTargetCount;
       ++target) {
    if (versions[target] != nullptr) {
      return versions[target];
    }
  }
  return versions[kSimdTargetCount - 1];
}
}  // namespace detail

}  // namespace tilegrab

// The versions in SimdTarget's order; HWY_CHOOSE_* gives nullptr for one not compiled.
#define TILEGRAB_EXPORT_KERNEL(KERNEL)                                                            \
  static decltype(&HWY_STATIC_DISPATCH(KERNEL)) const HWY_CONCAT(KERNEL, Versions)[] = {          \
      HWY_CHOOSE_AVX3(KERNEL), HWY_CHOOSE_AVX2(KERNEL), HWY_CHOOSE_SSE4(KERNEL),                  \
      HWY_CHOOSE_SSSE3(KERNEL), &HWY_STATIC_DISPATCH(KERNEL)};                                    \
  static_assert(sizeof(HWY_CONCAT(KERNEL, Versions)) / sizeof(HWY_CONCAT(KERNEL, Versions)[0]) == \
                ::tilegrab::kSimdTargetCount)

#define TILEGRAB_KERNEL(KERNEL) (*::tilegrab::detail::pick_kernel(HWY_CONCAT(KERNEL, Versions)))
