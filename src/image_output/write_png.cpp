// write_png.cpp - placeholder until the PNG writer lands
#include "image_output/write_png.hpp"

namespace tilegrab {

Status write_png(std::span<const std::uint8_t, kFrameBytes>, OutputFile& file) {
  return file.flush();
}

}  // namespace tilegrab
