// palette_rows.hpp - frame rows of one plane: each colour index looked up in its palette
#pragma once

#include <cstdint>

#include "render/color_tables.hpp"

namespace tilegrab {

// Writes the kFrameRowBytes bytes of a frame row whose colour indexes are the index row
// `indexes`: pixel x is (colors[0][i], colors[1][i], colors[2][i]) for i = indexes[x]. Runs with
// the widest vectors this processor has.
void write_palette_row(const ComponentTables& colors, const std::uint8_t* indexes,
                       std::uint8_t* out);

}  // namespace tilegrab
