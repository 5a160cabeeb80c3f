// simd_dispatch.hpp - which instruction set the vector kernels run on, chosen once per process
//
// Highway compiles each kernel once per instruction set (foreach_target.h). Its own dispatch
// lives in libhwy.so, whose load-time initialiser spends about 5 ms timing the clock for its
// benchmarking code; a snapshot takes about 10 ms. So the kernels are dispatched here instead,
// from the processor's features as the compiler's runtime reports them, and the program needs
// nothing from libhwy.so.
//
// This restates Highway's target rules for the targets below, so it is pinned to them: a Highway
// whose headers compile a kernel for any other target fails the build here. It goes, and the
// kernels return to HWY_EXPORT and HWY_DYNAMIC_DISPATCH, once the distribution's libhwy no longer
// calibrates its timer when it is loaded (upstream deferred that in January 2025; Debian 12
// ships 1.0.3, from before).
//
// In a kernel's HWY_ONCE section:
//   TILEGRAB_EXPORT_KERNEL(KernelName);                  // its table of compiled versions
//   TILEGRAB_KERNEL(KernelName)(arguments...);           // calls the best one this processor runs
#pragma once

#include <hwy/detect_targets.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace tilegrab {

// The Highway targets the kernels are dispatched to, best first. The last is the baseline, the
// best target the compiler's flags allow everywhere (HWY_SCALAR with GCC 12.2 on plain x86-64,
// HWY_EMU128 with clang): it is always compiled and always runs. Off x86 the build compiles the
// baseline alone (src/CMakeLists.txt).
inline constexpr std::int64_t kDispatchedTargets[] = {HWY_AVX3, HWY_AVX2, HWY_SSE4, HWY_SSSE3,
                                                      HWY_STATIC_TARGET};
inline constexpr std::size_t kSimdTargetCount = std::size(kDispatchedTargets);

constexpr std::int64_t dispatched_target_bits() {
  std::int64_t bits = 0;
  for (const std::int64_t target : kDispatchedTargets) {
    bits |= target;
  }
  return bits;
}
// HWY_TARGETS is what foreach_target.h compiles each kernel for.
static_assert((HWY_TARGETS & ~dispatched_target_bits()) == 0,
              "Highway compiles kernels for a target that common/simd_dispatch never chooses: add "
              "it to kDispatchedTargets with its rule in simd_dispatch.cpp, or leave it out "
              "(HWY_DISABLED_TARGETS)");

// The best of them that was compiled and that this processor runs, detected on first use, as its
// Highway target bit (such as HWY_AVX2); or the one a test forced.
std::int64_t chosen_simd_target();

// For tests: makes the kernels run `target` (a Highway target bit) as if it were the best this
// processor runs, and returns true; 0 returns to the detected one. A target that is not
// dispatched, not compiled, or not run by this processor is refused: the choice stays as it was
// and the result is false.
bool force_simd_target_for_test(std::int64_t target);

namespace detail {
// The position in kDispatchedTargets of chosen_simd_target().
std::size_t chosen_target_index();

// The compiled version of the chosen target: detection and forcing choose only targets in
// HWY_TARGETS, and HWY_CHOOSE_* gives a version for each of them.
template <typename Kernel>
Kernel pick_kernel(const Kernel (&versions)[kSimdTargetCount]) {
  return versions[chosen_target_index()];
}
}  // namespace detail

}  // namespace tilegrab

// The versions in kDispatchedTargets' order; HWY_CHOOSE_* gives nullptr for one not compiled.
#define TILEGRAB_EXPORT_KERNEL(KERNEL)                                                            \
  static decltype(&HWY_STATIC_DISPATCH(KERNEL)) const HWY_CONCAT(KERNEL, Versions)[] = {          \
      HWY_CHOOSE_AVX3(KERNEL), HWY_CHOOSE_AVX2(KERNEL), HWY_CHOOSE_SSE4(KERNEL),                  \
      HWY_CHOOSE_SSSE3(KERNEL), &HWY_STATIC_DISPATCH(KERNEL)};                                    \
  static_assert(sizeof(HWY_CONCAT(KERNEL, Versions)) / sizeof(HWY_CONCAT(KERNEL, Versions)[0]) == \
                ::tilegrab::kSimdTargetCount)

#define TILEGRAB_KERNEL(KERNEL) (*::tilegrab::detail::pick_kernel(HWY_CONCAT(KERNEL, Versions)))
