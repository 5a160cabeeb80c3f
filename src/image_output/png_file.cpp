// png_file.cpp - the file steps around one encoded PNG, the same for the snapshot and held frames
#include "image_output/png_file.hpp"

#include "image_output/png_constants.hpp"

namespace tilegrab {
namespace {

constexpr StepName kFlushStep = "flush png write";

}  // namespace

Status write_png_file(std::span<const std::uint8_t> png, OutputFile& file) {
  TRY(file.write(png, kWritePngStep));
  TRY(file.flush(kWritePngStep));
  // Nothing is left in the buffer after the flush above; this one finds nothing to write.
  TRY(file.flush(kFlushStep));
  return file.close(kWritePngStep);
}

}  // namespace tilegrab
