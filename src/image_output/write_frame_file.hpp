// write_frame_file.hpp - the image-file steps both the snapshot and the held frames share
#pragma once

#include "image_output/output_file.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

// Writes `frame` as a PNG into the newly created `file` and flushes it; any failure ends the
// program ("write png" or "flush png write" with the description). The caller then drops `file`,
// which closes it.
void write_frame_or_fail(const FrameImage& frame, OutputFile& file);

}  // namespace tilegrab
