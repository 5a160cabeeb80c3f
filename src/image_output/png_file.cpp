// png_file.cpp - the file steps around one encoded PNG, the same for the snapshot and held frames
#include "image_output/png_file.hpp"

#include "image_output/png_constants.hpp"

namespace tilegrab {
namespace {

constexpr StepName kFlushStep = "flush png write";

}  // namespace

Status write_png_file(std::span<const std::uint8_t> png, OutputFile& file) {
  if (Status written = file.write(png, kWritePngStep); !written) {
    return written;
  }
  if (Status completed = file.flush(kWritePngStep); !completed) {
    return completed;
  }
  // Nothing is left in the buffer after the flush above; this one finds nothing to write.
  if (Status flushed = file.flush(kFlushStep); !flushed) {
    return flushed;
  }
  return file.close(kWritePngStep);
}

}  // namespace tilegrab
