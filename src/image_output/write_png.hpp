// write_png.hpp - writes one frame as a PNG file
#pragma once

#include <cstdint>
#include <span>

#include "common/status.hpp"
#include "image_output/output_file.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

// Writes `pixels` (one FrameImage) to `file` as a 312 x 216 truecolour PNG: the signature, IHDR,
// one IDAT holding the Paeth-filtered rows as one zlib stream at deflate level 1, and IEND, then
// flushes `file`. Returns the description of the first failure. A failure to write the header
// ends the program.
Status write_png(std::span<const std::uint8_t, kFrameBytes> pixels, OutputFile& file);

}  // namespace tilegrab
