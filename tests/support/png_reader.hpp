// png_reader.hpp - reads PNG files with libpng, independently of tilegrab's own writer
//
// The tests and the fuzz targets share it: the fuzz targets decode the encoder's bytes in memory,
// the tests read the files the binary wrote.
#pragma once

#include <cstdint>
#include <span>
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

// Decodes `file` into `image`; on a libpng error returns false and puts its message in `error`.
bool decode_png(std::span<const std::uint8_t> file, DecodedPng& image, std::string& error);

// Decodes the file at `path`; throws std::runtime_error with libpng's message on a bad file.
DecodedPng read_png(const std::string& path);

struct PngChunk {
  std::string type;
  std::vector<std::uint8_t> bytes;  // the whole chunk: length, type, payload and CRC
};

// The chunks after the signature, in file order; empty when the signature is missing or the
// framing of a chunk does not fit the file.
std::vector<PngChunk> png_chunks(std::span<const std::uint8_t> file);

}  // namespace tilegrab::testing
