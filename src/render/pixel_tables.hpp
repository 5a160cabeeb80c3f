// pixel_tables.hpp - colour tables laid out for whole-word stores into a frame row
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decoder/rgb.hpp"
#include "render/color_tables.hpp"
#include "render/plane_scan.hpp"
#include "render/tile_pair_columns.hpp"

namespace tilegrab {

// For one plane: entry i0 | i1 << 4 holds the 6 bytes of two neighbouring pixels, so a row of
// 16-colour indexes costs one lookup and one store per two pixels.
using PairTable = std::array<std::uint64_t, kCombinedIndexCount>;

// For two planes: entry combined_index(p, s) holds the 3 bytes of one pixel.
using PixelTable = std::array<std::uint32_t, kCombinedIndexCount>;

PairTable make_pair_table(const ExpandedPalette& palette);
PixelTable make_pixel_table(const std::array<Rgb, kCombinedIndexCount>& colors);

// Writes the kFrameRowBytes bytes of frame row `indexes` to `out`, two pixels per lookup.
void write_pair_row(const PairTable& table, const IndexRow& indexes, std::uint8_t* out);

// Writes the six pixels of pixel row `row` of a tile whose pair columns are `pairs` to `out`,
// and two bytes of spare after them that later stores overwrite.
inline void write_tile_row_pairs(const PairTable& table, const TilePairColumns& pairs,
                                 std::size_t row, std::uint8_t* out) {
  constexpr std::size_t kPairBytes = 2 * kBytesPerPixel;
  for (std::size_t pair = 0; pair < kPairsPerTile; ++pair) {
    const std::uint64_t entry = table[pairs[pair][row]];
    std::memcpy(out + pair * kPairBytes, &entry, sizeof entry);
  }
}

// Writes the kFrameRowBytes bytes of the frame row whose primary indexes are `primary` and
// secondary indexes `secondary`.
void write_combined_row(const PixelTable& table, PaddedIndexRow primary, PaddedIndexRow secondary,
                        std::uint8_t* out);

}  // namespace tilegrab
