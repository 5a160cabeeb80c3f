// display_state.hpp - the decoder's whole model of the player's screen
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "decoder/pack.hpp"
#include "decoder/pixel_memory.hpp"
#include "decoder/plane_state.hpp"
#include "decoder/rgb.hpp"

namespace tilegrab {

inline constexpr std::size_t kPlaneCount = 2;
inline constexpr std::size_t kPrimaryPlane = 0;
inline constexpr std::size_t kSecondaryPlane = 1;
inline constexpr std::size_t kPalette256Size = 256;

// The plane or planes that graphics instructions write.
enum class WriteMode : std::uint8_t {
  NoWrite = 0,
  Primary = 1,
  Secondary = 2,
  Both = 3,
};

// How the renderer composes the picture from the planes.
enum class DisplayMode : std::uint8_t {
  Color256 = 0,
  PrimaryOnly = 1,
  SecondaryOnly = 2,
  Mixed = 3,
};

// The spelling of a write mode wherever one is printed.
const char* write_mode_name(WriteMode mode);

// Plain fixed-size data: a copy is a complete, independent state.
struct DisplayState {
  std::array<PlaneState, kPlaneCount> planes{};
  std::array<PixelMemory, kPlaneCount> pixels{};
  std::array<Rgb, kPalette256Size> palette_256{};      // 6-bit components, as loaded
  std::array<Rgb, kPalette256Size> palette_256_rgb{};  // 8-bit components, in effect
  WriteMode write_mode = WriteMode::Primary;
  DisplayMode display_mode = DisplayMode::PrimaryOnly;

  bool operator==(const DisplayState&) const = default;

  // Applies a graphics pack (command 0x09); true when the picture may have changed.
  bool apply_graphics_pack(const Pack& pack);

  // Applies an extended graphics pack (command 0x0A, decode mode cdeg only); true when the
  // picture may have changed.
  bool apply_extended_pack(const Pack& pack);

  // Stores the pack's eight colours at entry `start` of the palette or palettes that the write
  // and display modes select; true when the picture may have changed.
  bool load_palette_block(const Pack& pack, std::size_t start);

  // Whether either plane's pixels were written by the pack being applied; clears both flags, as
  // every pack handler does before it returns.
  bool take_pixels_changed() {
    bool changed = false;
    for (PlaneState& plane : planes) {
      changed |= plane.pixels_changed != 0;
      plane.pixels_changed = 0;
    }
    return changed;
  }
};

}  // namespace tilegrab
