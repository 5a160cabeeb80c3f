// mixed_rows.cpp - frame rows of two planes whose colours add, once for every vector width
//
// Highway compiles this file once per instruction set; the best one the processor runs is called.
// Each plane's components are looked up sixteen entries per table lookup, so the kernel needs
// 16-byte vectors; the one-lane fallback target mixes pixel by pixel.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/mixed_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must follow foreach_target.h.
#include <hwy/highway.h>

#include "common/simd_dispatch.hpp"
#include "render/mixed_rows.hpp"
#include "render/row_blocks.hpp"

HWY_BEFORE_NAMESPACE();
namespace tilegrab::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

void WriteMixedRow(const ComponentTables& primary, const ComponentTables& secondary,
                   const std::uint8_t* primary_indexes, const std::uint8_t* secondary_indexes,
                   std::uint8_t* out) {
#if HWY_TARGET == HWY_SCALAR
  for (std::size_t x = 0; x < kFrameWidth; ++x) {
    for (std::size_t component = 0; component < kBytesPerPixel; ++component) {
      out[x * kBytesPerPixel + component] = mix_components(
          primary[component][primary_indexes[x]], secondary[component][secondary_indexes[x]]);
    }
  }
#else
  const hn::ScalableTag<std::uint8_t> d;
  const std::size_t block = hn::Lanes(d);
  using V = hn::Vec<decltype(d)>;
  V primary_tables[kBytesPerPixel];
  V secondary_tables[kBytesPerPixel];
  for (std::size_t component = 0; component < kBytesPerPixel; ++component) {
    primary_tables[component] = hn::LoadDup128(d, primary[component].data());
    secondary_tables[component] = hn::LoadDup128(d, secondary[component].data());
  }
  // A sum s of two 4-bit components (0-30) below 16 becomes s * 16 + 8; from 16 on, 255.
  constexpr int kStepShift = 4;
  const V mid_step = hn::Set(d, 8);
  const V largest_unsaturated = hn::Set(d, 15);
  const V full = hn::Set(d, 255);
  const auto mix = [&](std::size_t component, V primary_block, V secondary_block) {
    const V sum = hn::Add(hn::TableLookupBytes(primary_tables[component], primary_block),
                          hn::TableLookupBytes(secondary_tables[component], secondary_block));
    return hn::IfThenElse(hn::Gt(sum, largest_unsaturated), full,
                          hn::Or(hn::ShiftLeft<kStepShift>(sum), mid_step));
  };
  const auto write_block = [&](std::size_t x) {
    const V primary_block = hn::LoadU(d, primary_indexes + x);
    const V secondary_block = hn::LoadU(d, secondary_indexes + x);
    hn::StoreInterleaved3(mix(0, primary_block, secondary_block),
                          mix(1, primary_block, secondary_block),
                          mix(2, primary_block, secondary_block), d, out + x * kBytesPerPixel);
  };
  for_each_row_block(block, write_block);
#endif
}

}  // namespace tilegrab::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tilegrab {

TILEGRAB_EXPORT_KERNEL(WriteMixedRow);

void write_mixed_row(const ComponentTables& primary, const ComponentTables& secondary,
                     const std::uint8_t* primary_indexes, const std::uint8_t* secondary_indexes,
                     std::uint8_t* out) {
  TILEGRAB_KERNEL(WriteMixedRow)(primary, secondary, primary_indexes, secondary_indexes, out);
}

}  // namespace tilegrab
#endif
