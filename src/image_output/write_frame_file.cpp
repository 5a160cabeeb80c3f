// write_frame_file.cpp - the image-file steps both the snapshot and the held frames share
#include "image_output/write_frame_file.hpp"

#include <string>

#include "common/fatal_failure.hpp"
#include "image_output/write_png.hpp"

namespace tilegrab {

void write_frame_or_fail(const FrameImage& frame, OutputFile& file) {
  if (const Status written = write_png(frame.bytes(), file); !written.ok()) {
    fatal_failure("write png: " + written.description());
  }
  if (const Status flushed = file.flush(); !flushed.ok()) {
    fatal_failure("flush png write: " + flushed.description());
  }
}

}  // namespace tilegrab
