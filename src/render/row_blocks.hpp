// row_blocks.hpp - a frame row walked a vector of pixels at a time
#pragma once

#include <cstddef>

#include "render/frame_image.hpp"

namespace tilegrab {

// Calls `write_block(x)` for pixels x to x + block - 1 across a frame row (block <= kFrameWidth).
// Each pixel depends only on its own indexes, so the last block may overlap the one before it and
// end exactly at the end of the row: nothing is written past the row.
template <typename WriteBlock>
void for_each_row_block(std::size_t block, WriteBlock write_block) {
  std::size_t x = 0;
  for (; x + block <= kFrameWidth; x += block) {
    write_block(x);
  }
  if (x < kFrameWidth) {
    write_block(kFrameWidth - block);
  }
}

}  // namespace tilegrab
