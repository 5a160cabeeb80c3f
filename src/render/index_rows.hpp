// index_rows.hpp - frame rows of colour indexes, the form every composition starts from
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/frame_image.hpp"

namespace tilegrab {

// One frame row of kFrameWidth colour indexes, then spare bytes: the row kernels read whole
// vectors (up to 32 indexes) at a time, and the tile kernel stores 8 bytes per tile row.
inline constexpr std::size_t kIndexRowBytes = 320;
static_assert(kIndexRowBytes >= kFrameWidth && kIndexRowBytes % 32 == 0);

}  // namespace tilegrab
