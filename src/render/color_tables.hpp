// color_tables.hpp - the colour conversions of the renderer, built once per frame
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decoder/display_state.hpp"
#include "decoder/plane_state.hpp"
#include "decoder/rgb.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

using PlanePalette = std::array<Rgb, kPlanePaletteSize>;
using ExpandedPalette = std::array<Rgb, kPlanePaletteSize>;  // 8-bit components

// Two planes are composed through one table of 256 entries: the primary plane's index gives the
// low four bits of the entry number, the secondary plane's index the high four.
inline constexpr std::size_t kCombinedIndexCount = kPlanePaletteSize * kPlanePaletteSize;
inline constexpr unsigned kSecondaryIndexShift = 4;

constexpr std::size_t combined_index(std::size_t primary, std::size_t secondary) {
  return primary | (secondary << kSecondaryIndexShift);
}

// Entry combined_index(p, s) holds the sum of primary entry p and secondary entry s.
using MixTable = std::array<Rgb, kCombinedIndexCount>;

// A 4-bit component c (0-15) as an 8-bit intensity: c * 16 + 8, so 8 to 248.
constexpr std::uint8_t expand_component(std::uint8_t component) {
  constexpr unsigned kStep = 16;
  constexpr unsigned kMidStep = 8;
  return static_cast<std::uint8_t>(component * kStep + kMidStep);
}

// The sum of two 4-bit components as an 8-bit intensity: full intensity once the sum reaches 16.
constexpr std::uint8_t mix_components(std::uint8_t primary, std::uint8_t secondary) {
  constexpr unsigned kSaturatedSum = 16;
  constexpr std::uint8_t kFullIntensity = 255;
  const unsigned sum = unsigned{primary} + unsigned{secondary};
  return sum >= kSaturatedSum ? kFullIntensity : expand_component(static_cast<std::uint8_t>(sum));
}

// Every entry of a 16-colour palette through expand_component.
ExpandedPalette expand_palette(const PlanePalette& palette);

// Every pair of a primary and a secondary palette entry through mix_components.
MixTable build_mix_table(const PlanePalette& primary, const PlanePalette& secondary);

// One component of every entry of a 16-colour palette, and the three of them: the form the row
// kernels look colours up in, sixteen pixels per instruction.
using ComponentTable = std::array<std::uint8_t, kPlanePaletteSize>;
using ComponentTables = std::array<ComponentTable, kBytesPerPixel>;  // red, green, blue

ComponentTables split_components(const PlanePalette& palette);

}  // namespace tilegrab
