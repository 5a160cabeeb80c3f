// tile_block.cpp - the tile block instructions: one tile's two-colour pattern, drawn or combined
// by exclusive or
#include <cstring>

#include "decoder/operand_fields.hpp"
#include "decoder/plane_state.hpp"
#include "decoder/tile_patterns.hpp"

namespace tilegrab {
namespace {

// The twelve row bytes of one bit-plane of a tile, as two machine words, so that a bit-plane
// is combined with a few word operations instead of twelve byte operations.
struct TileRowWords {
  std::uint64_t rows_0_7;
  std::uint32_t rows_8_11;

  static constexpr std::size_t kLowRows = sizeof(std::uint64_t);

  static TileRowWords load(const std::uint8_t* rows) {
    TileRowWords words{};
    std::memcpy(&words.rows_0_7, rows, sizeof words.rows_0_7);
    std::memcpy(&words.rows_8_11, rows + kLowRows, sizeof words.rows_8_11);
    return words;
  }
  void store(std::uint8_t* rows) const {
    std::memcpy(rows, &rows_0_7, sizeof rows_0_7);
    std::memcpy(rows + kLowRows, &rows_8_11, sizeof rows_8_11);
  }
  TileRowWords operator&(const TileRowWords& other) const {
    return {rows_0_7 & other.rows_0_7, rows_8_11 & other.rows_8_11};
  }
  TileRowWords operator^(const TileRowWords& other) const {
    return {rows_0_7 ^ other.rows_0_7, rows_8_11 ^ other.rows_8_11};
  }
};
static_assert(TileRowWords::kLowRows + sizeof(std::uint32_t) == kTileHeight);

// Each pixel of `tile` takes the colour of `color1` where its pattern bit is 1 and of `color0`
// where it is 0 (both solid tiles); the result replaces the tile's 48 bytes, or is combined into
// them by exclusive or. A solid tile's row bytes are 0x3F or 0, so
// color0 ^ (pattern & (color0 ^ color1)) takes colour1's bit where the pattern has a 1 and
// colour0's where it has a 0, and clears bits 6-7 of the pattern on the way.
void combine_tile(std::uint8_t* tile, const std::uint8_t* pattern_rows, const Tile& color0,
                  const Tile& color1, bool xor_mode) {
  const TileRowWords pattern = TileRowWords::load(pattern_rows);
  for (std::size_t bit_plane = 0; bit_plane < kBitPlanes; ++bit_plane) {
    const std::size_t first_row = bit_plane * kTileHeight;
    const TileRowWords plane0 = TileRowWords::load(color0.data() + first_row);
    const TileRowWords plane1 = TileRowWords::load(color1.data() + first_row);
    const TileRowWords mask = plane0 ^ (pattern & (plane0 ^ plane1));
    std::uint8_t* rows = tile + first_row;
    (xor_mode ? TileRowWords::load(rows) ^ mask : mask).store(rows);
  }
}

}  // namespace

void PlaneState::draw_tile_block(const Pack& pack, PixelMemory& pixels, bool xor_mode) {
  const std::uint8_t color0_byte = pack.data(kTileColor0Byte);
  const std::uint8_t color1_byte = pack.data(kTileColor1Byte);
  const std::size_t channel =
      ((color0_byte >> kChannelBitsShift) & kChannelBitsMask) * kChannelHighBitsWeight +
      ((color1_byte >> kChannelBitsShift) & kChannelBitsMask);
  if (channel_enabled[channel] != 1) {
    return;
  }
  const std::size_t row = pack.data(kTileRowByte) & kTileRowMask;
  if (row >= kTileRows) {
    return;
  }
  const std::size_t column = pack.data(kTileColumnByte) & kTileColumnMask;
  if (column >= kTileColumns) {
    return;
  }
  std::uint8_t* tile = &pixels.bytes[PixelMemory::byte_offset(
      (origin_row + row) % kTileRows, (origin_column + column) % kTileColumns, 0, 0)];
  combine_tile(tile, pack.data_bytes().data() + kTilePatternFirstByte,
               kSolidTiles[color0_byte & kColorIndexMask],
               kSolidTiles[color1_byte & kColorIndexMask], xor_mode);
  // Counts as drawn even when no byte ends up different (an exclusive or with colour 0).
  pixels_changed = 1;
}

}  // namespace tilegrab
