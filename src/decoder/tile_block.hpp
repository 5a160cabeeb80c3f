// tile_block.hpp - the two ways of writing one tile block's two-colour pattern into a tile
#pragma once

#include <cstdint>
#include <span>

#include "decoder/pack.hpp"
#include "decoder/tile_patterns.hpp"

namespace tilegrab {

// `data` is a tile block's sixteen operand bytes; its bytes 4-15 are the pattern rows, bit 5 - x
// of a row the pixel in column x, bits 6-7 ignored. Each pixel takes the colour of `color1` where
// its pattern bit is 1 and of `color0` where it is 0 (both solid tiles of kSolidTiles). The
// result replaces the 48 bytes of `tile`, or is combined into them by exclusive or.
void combine_tile_portable(std::uint8_t* tile, std::span<const std::uint8_t, kPackDataBytes> data,
                           const Tile& color0, const Tile& color1, bool xor_mode);

#if defined(__SSE2__)
// The same, with the tile as three 16-byte vectors.
void combine_tile_sse2(std::uint8_t* tile, std::span<const std::uint8_t, kPackDataBytes> data,
                       const Tile& color0, const Tile& color1, bool xor_mode);
#endif

// The fastest of the two that this processor runs.
inline void combine_tile(std::uint8_t* tile, std::span<const std::uint8_t, kPackDataBytes> data,
                         const Tile& color0, const Tile& color1, bool xor_mode) {
#if defined(__SSE2__)
  combine_tile_sse2(tile, data, color0, color1, xor_mode);
#else
  combine_tile_portable(tile, data, color0, color1, xor_mode);
#endif
}

}  // namespace tilegrab
