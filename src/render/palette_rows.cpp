// palette_rows.cpp - frame rows of one plane, once for every vector width
//
// Highway compiles this file once per instruction set; the best one the processor runs is called.
// A vector of indexes looks up a component of each of its pixels in one table lookup of sixteen
// entries, so the kernel needs 16-byte vectors; the one-lane fallback target looks up pixel by
// pixel.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/palette_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must follow foreach_target.h.
#include <hwy/highway.h>

#include "common/simd_dispatch.hpp"
#include "render/palette_rows.hpp"
#include "render/row_blocks.hpp"

HWY_BEFORE_NAMESPACE();
namespace tilegrab::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

void WritePaletteRow(const ComponentTables& colors, const std::uint8_t* indexes,
                     std::uint8_t* out) {
#if HWY_TARGET == HWY_SCALAR
  for (std::size_t x = 0; x < kFrameWidth; ++x) {
    for (std::size_t component = 0; component < kBytesPerPixel; ++component) {
      out[x * kBytesPerPixel + component] = colors[component][indexes[x]];
    }
  }
#else
  const hn::ScalableTag<std::uint8_t> d;
  const std::size_t block = hn::Lanes(d);
  // The table sits in every 16-byte part of a vector, where the lookups of that part find it.
  const auto red = hn::LoadDup128(d, colors[0].data());
  const auto green = hn::LoadDup128(d, colors[1].data());
  const auto blue = hn::LoadDup128(d, colors[2].data());
  const auto write_block = [&](std::size_t x) {
    const auto block_indexes = hn::LoadU(d, indexes + x);
    hn::StoreInterleaved3(hn::TableLookupBytes(red, block_indexes),
                          hn::TableLookupBytes(green, block_indexes),
                          hn::TableLookupBytes(blue, block_indexes), d, out + x * kBytesPerPixel);
  };
  for_each_row_block(block, write_block);
#endif
}

}  // namespace tilegrab::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tilegrab {

TILEGRAB_EXPORT_KERNEL(WritePaletteRow);

void write_palette_row(const ComponentTables& colors, const std::uint8_t* indexes,
                       std::uint8_t* out) {
  TILEGRAB_KERNEL(WritePaletteRow)(colors, indexes, out);
}

}  // namespace tilegrab
#endif
