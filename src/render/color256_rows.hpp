// color256_rows.hpp - frame rows of two planes that form one 8-bit colour index
#pragma once

#include <array>
#include <cstdint>

#include "decoder/display_state.hpp"
#include "render/color_tables.hpp"

namespace tilegrab {

// The 256-colour table in effect, laid out for one 4-byte store per pixel: entry i holds the
// three bytes of colour i and a spare byte.
using Color256Table = std::array<std::uint32_t, kPalette256Size>;

Color256Table make_color256_table(const std::array<Rgb, kPalette256Size>& palette_256_rgb);

// Writes the kFrameRowBytes bytes of a frame row whose primary and secondary colour indexes are
// the index rows `primary_indexes` and `secondary_indexes`: pixel x is colour p + 16 * s of the
// table for p = primary_indexes[x] and s = secondary_indexes[x]. A table of 256 entries is more
// than one vector lookup holds, so this runs as plain word loads and stores.
void write_color256_row(const Color256Table& table, const std::uint8_t* primary_indexes,
                        const std::uint8_t* secondary_indexes, std::uint8_t* out);

}  // namespace tilegrab
