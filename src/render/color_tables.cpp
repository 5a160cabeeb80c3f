// color_tables.cpp - the colour conversions of the renderer, built once per frame
#include "render/color_tables.hpp"

namespace tilegrab {

// Turns palettes of 4-bit components into lookup tables: one palette is widened to 8 bits, or two
// are summed pair by pair. split_components only rearranges, so its values stay 4-bit.
ExpandedPalette expand_palette(const PlanePalette& palette) {
  ExpandedPalette expanded;
  for (std::size_t entry = 0; entry < kPlanePaletteSize; ++entry) {
    const Rgb& color = palette[entry];
    expanded[entry] = Rgb{expand_component(color.red), expand_component(color.green),
                          expand_component(color.blue)};
  }
  return expanded;
}

MixTable build_mix_table(const PlanePalette& primary, const PlanePalette& secondary) {
  MixTable table;
  for (std::size_t s = 0; s < kPlanePaletteSize; ++s) {
    for (std::size_t p = 0; p < kPlanePaletteSize; ++p) {
      // For p = 2 and s = 3 this fills entry 50. Reds 9 and 5 sum to 14 and give 232; 9 and 7
      // reach 16 and give 255.
      table[combined_index(p, s)] = Rgb{mix_components(primary[p].red, secondary[s].red),
                                        mix_components(primary[p].green, secondary[s].green),
                                        mix_components(primary[p].blue, secondary[s].blue)};
    }
  }
  return table;
}

// Keeps each component's sixteen bytes adjacent, so that one 16-byte vector can hold a whole
// table.
ComponentTables split_components(const PlanePalette& palette) {
  ComponentTables tables;
  for (std::size_t entry = 0; entry < kPlanePaletteSize; ++entry) {
    tables[0][entry] = palette[entry].red;
    tables[1][entry] = palette[entry].green;
    tables[2][entry] = palette[entry].blue;
  }
  return tables;
}

}  // namespace tilegrab
