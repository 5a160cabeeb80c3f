// frame_layout.hpp - where the border bands and the picture lie in a frame
#pragma once

#include <cstddef>

#include "decoder/pixel_memory.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

inline constexpr std::size_t kBorderWidth = 12;  // pixels, on all four sides
inline constexpr std::size_t kPictureWidth = kFrameWidth - 2 * kBorderWidth;    // 288
inline constexpr std::size_t kPictureHeight = kFrameHeight - 2 * kBorderWidth;  // 192
inline constexpr std::size_t kPictureEndColumn = kBorderWidth + kPictureWidth;  // 300
inline constexpr std::size_t kPictureEndRow = kBorderWidth + kPictureHeight;    // 204

// A fine horizontal offset brings part of one more tile column into view.
inline constexpr std::size_t kVisibleTileColumns = kPictureWidth / kTileWidth + 1;  // 49

// Screen tile row 0 and column 0 are never shown: the picture starts one tile in.
inline constexpr std::size_t kHiddenTiles = 1;

static_assert(kPictureWidth % kTileWidth == 0 && kPictureHeight % kTileHeight == 0);

}  // namespace tilegrab
