// mixed_rows.hpp - frame rows of two planes whose colours add, sixteen pixels at a time
#pragma once

#include <array>
#include <cstdint>

#include "render/color_tables.hpp"
#include "render/plane_scan.hpp"

namespace tilegrab {

// One 4-bit colour component of every entry of one plane's palette.
using ComponentTable = std::array<std::uint8_t, kPlanePaletteSize>;

// The palettes of the two planes split by component, red, green, blue.
struct MixComponents {
  std::array<ComponentTable, kBytesPerPixel> primary;
  std::array<ComponentTable, kBytesPerPixel> secondary;
};

MixComponents split_mix_components(const PlanePalette& primary, const PlanePalette& secondary);

// Whether this processor runs write_mixed_row_vector (x86 with SSSE3).
bool mixed_row_vector_supported();

// Writes the kFrameRowBytes bytes of a frame row as build_mix_table's colours would, but looks
// up sixteen pixels per component at once. Only to be called when mixed_row_vector_supported().
void write_mixed_row_vector(const MixComponents& components, PaddedIndexRow primary,
                            PaddedIndexRow secondary, std::uint8_t* out);

}  // namespace tilegrab
