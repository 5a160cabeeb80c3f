// png_file.cpp - the file steps around one encoded PNG, the same for the snapshot and held frames
#include "image_output/png_file.hpp"

namespace tilegrab {
namespace {

constexpr StepName kWriteStep = "write png";
constexpr StepName kFlushStep = "flush png write";

}  // namespace

Status write_png_file(std::span<const std::uint8_t> png, OutputFile& file) {
  if (Status written = file.write(png, kWriteStep); !written) {
    return written;
  }
  if (Status completed = file.flush(kWriteStep); !completed) {
    return completed;
  }
  // Nothing is left in the buffer after the flush above; this one finds nothing to write.
  if (Status flushed = file.flush(kFlushStep); !flushed) {
    return flushed;
  }
  return file.close(kWriteStep);
}

}  // namespace tilegrab
