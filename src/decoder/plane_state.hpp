// plane_state.hpp - one plane's channels, border, scroll position and 16-colour palette
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decoder/pack.hpp"
#include "decoder/pixel_memory.hpp"
#include "decoder/rgb.hpp"

namespace tilegrab {

inline constexpr std::size_t kChannelCount = 16;
inline constexpr std::size_t kPlanePaletteSize = 16;
inline constexpr std::size_t kPaletteLoadEntries = 8;  // entries one colour-table pack loads

inline constexpr std::uint64_t kMaxPixelOffsetX = kTileWidth - 1;   // 5
inline constexpr std::uint64_t kMaxPixelOffsetY = kTileHeight - 1;  // 11

struct PlaneState {
  // Channels 0 and 1 are on from the start; nothing ever changes these flags.
  std::array<std::uint8_t, kChannelCount> channel_enabled{1, 1};
  std::uint64_t border_color = 0;                // 0-15, index into `palette`
  std::uint64_t pixel_offset_x = 0;              // 0-5
  std::uint64_t pixel_offset_y = 0;              // 0-11
  std::uint64_t origin_column = 0;               // 0-49, memory column shown as screen column 0
  std::uint64_t origin_row = 0;                  // 0-17, memory row shown as screen row 0
  std::array<Rgb, kPlanePaletteSize> palette{};  // 4-bit components
  // Set while a pack is applied whenever pixels were written; cleared by the pack handlers.
  std::uint8_t pixels_changed = 0;

  // Every field counts: the pack handlers compare planes before and after an instruction.
  bool operator==(const PlaneState&) const = default;

  // Executes the graphics instruction of `pack` on this plane and its pixel memory.
  void apply_instruction(const Pack& pack, PixelMemory& pixels);

  // Draws one tile (TileBlock, or TileBlockXor when `xor_mode`).
  void draw_tile_block(const Pack& pack, PixelMemory& pixels, bool xor_mode);

  // Loads palette entries load_start_index .. +7 (load_start_index is 0 or 8); true if any
  // entry took a new value.
  bool load_palette(const Pack& pack, std::size_t load_start_index);
};

}  // namespace tilegrab
