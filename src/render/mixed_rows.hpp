// mixed_rows.hpp - frame rows of two planes whose colours add
#pragma once

#include <cstdint>

#include "render/color_tables.hpp"

namespace tilegrab {

// Writes the kFrameRowBytes bytes of a frame row whose primary and secondary colour indexes are
// the index rows `primary_indexes` and `secondary_indexes`: each component of pixel x is
// mix_components(primary[c][p], secondary[c][s]) of the two planes' 4-bit components for
// p = primary_indexes[x] and s = secondary_indexes[x]. Runs with the widest vectors this
// processor has.
void write_mixed_row(const ComponentTables& primary, const ComponentTables& secondary,
                     const std::uint8_t* primary_indexes, const std::uint8_t* secondary_indexes,
                     std::uint8_t* out);

}  // namespace tilegrab
