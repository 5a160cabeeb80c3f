// png_file.hpp - the file steps around one encoded PNG, the same for the snapshot and held frames
#pragma once

#include <cstdint>
#include <span>

#include "common/result.hpp"
#include "image_output/output_file.hpp"

namespace tilegrab {

// Writes the encoded PNG file `png` into `file`, which create() has just opened, and closes it:
// the bytes and the flush that completes them ("write png" on failure), the flush of whatever is
// left ("flush png write"), then the close ("write png"). A file created before a failure stays,
// holding what reached it.
Status write_png_file(std::span<const std::uint8_t> png, OutputFile& file);

}  // namespace tilegrab
