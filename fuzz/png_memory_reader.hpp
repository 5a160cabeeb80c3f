// png_memory_reader.hpp - decodes a PNG held in memory with libpng's reading side
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tilegrab::fuzzing {

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int color_type = 0;
  int interlace_type = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, as stored
};

// Decodes `file` into `image`; on a libpng error returns false and puts its message in `error`.
bool decode_png(std::span<const std::uint8_t> file, DecodedImage& image, std::string& error);

// The chunk types of `file` in order, after checking the signature and that the framing of each
// chunk fits the file; empty when the framing is broken.
std::vector<std::string> png_chunk_types(std::span<const std::uint8_t> file);

}  // namespace tilegrab::fuzzing
