// png_reader.hpp - reads PNG files with libpng, independently of tilegrab's own writer
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tilegrab::testing {

struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int color_type = 0;
  int interlace_type = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, as stored (RGB for colour type 2)
};

// Decodes `path` with libpng; throws std::runtime_error with libpng's message on a bad file.
DecodedPng read_png(const std::string& path);

struct PngChunk {
  std::string type;
  std::vector<std::uint8_t> bytes;  // the whole chunk: length, type, payload and CRC
};

// The chunks after the signature, in file order; throws if the framing is broken.
std::vector<PngChunk> png_chunks(const std::vector<std::uint8_t>& file);

}  // namespace tilegrab::testing
