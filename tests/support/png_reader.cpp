// png_reader.cpp - reads PNG files with libpng, independently of tilegrab's own writer
#include "support/png_reader.hpp"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tilegrab::testing {
namespace {

constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kChunkFramingBytes = 12;  // length, type and CRC

[[noreturn]] void throw_png_error(png_structp, png_const_charp message) {
  throw std::runtime_error(std::string("libpng: ") + message);
}

void ignore_png_warning(png_structp, png_const_charp) {}

std::uint32_t big_endian_32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace

DecodedPng read_png(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    throw std::runtime_error("cannot open " + path);
  }
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, throw_png_error, ignore_png_warning);
  png_infop info = png_create_info_struct(png);
  struct Cleanup {
    png_structp* png;
    png_infop* info;
    ~Cleanup() { png_destroy_read_struct(png, info, nullptr); }
  } cleanup{&png, &info};

  png_init_io(png, file.get());
  png_read_info(png, info);
  DecodedPng decoded;
  decoded.width = png_get_image_width(png, info);
  decoded.height = png_get_image_height(png, info);
  decoded.bit_depth = png_get_bit_depth(png, info);
  decoded.color_type = png_get_color_type(png, info);
  decoded.interlace_type = png_get_interlace_type(png, info);

  const std::size_t row_bytes = png_get_rowbytes(png, info);
  decoded.pixels.resize(row_bytes * decoded.height);
  std::vector<png_bytep> rows(decoded.height);
  for (std::size_t y = 0; y < decoded.height; ++y) {
    rows[y] = decoded.pixels.data() + y * row_bytes;
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return decoded;
}

std::vector<PngChunk> png_chunks(const std::vector<std::uint8_t>& file) {
  static constexpr std::uint8_t kSignature[kSignatureBytes] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (file.size() < kSignatureBytes ||
      !std::equal(std::begin(kSignature), std::end(kSignature), file.begin())) {
    throw std::runtime_error("no PNG signature");
  }
  std::vector<PngChunk> chunks;
  std::size_t offset = kSignatureBytes;
  while (offset < file.size()) {
    if (file.size() - offset < kChunkFramingBytes) {
      throw std::runtime_error("truncated chunk");
    }
    const std::size_t length = big_endian_32(file.data() + offset);
    if (file.size() - offset - kChunkFramingBytes < length) {
      throw std::runtime_error("chunk longer than the file");
    }
    PngChunk chunk;
    chunk.type.assign(reinterpret_cast<const char*>(file.data() + offset + 4), 4);
    chunk.bytes.assign(file.begin() + static_cast<long>(offset),
                       file.begin() + static_cast<long>(offset + kChunkFramingBytes + length));
    chunks.push_back(std::move(chunk));
    offset += kChunkFramingBytes + length;
  }
  return chunks;
}

}  // namespace tilegrab::testing
