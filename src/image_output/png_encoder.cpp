// png_encoder.cpp - an RGB image as a whole PNG file in memory, its buffers reused image after
// image
#include "image_output/png_encoder.hpp"

#include <algorithm>
#include <cstring>

#include "common/failure_report.hpp"
#include "common/out_of_memory.hpp"
#include "image_output/png_chunk.hpp"
#include "image_output/png_constants.hpp"
#include "image_output/png_scanlines.hpp"

namespace tilegrab {
namespace {

constexpr std::size_t kHeaderPayloadBytes = 13;
constexpr std::size_t kHeaderChunkStart = kPngSignature.size();  // 8
constexpr std::size_t kImageDataStart =
    kHeaderChunkStart + kChunkFramingBytes + kHeaderPayloadBytes;           // 33
constexpr std::size_t kStreamStart = kImageDataStart + kChunkHeadBytes;     // 41
constexpr std::size_t kTrailerBytes = kChunkCrcBytes + kChunkFramingBytes;  // IDAT's CRC and IEND

// The largest width and height IHDR can hold.
constexpr std::size_t kMaxImageSide = 0x7fff'ffff;

// Room for an image's whole file in one go: a zlib stream of stored blocks costs 5 bytes per
// 65535 and its wrapper 6, and the slack covers that with a wide margin.
constexpr std::size_t kStreamSlack = 4096;
constexpr std::size_t whole_file_capacity(ImageSize size) {
  const std::size_t image_data = scanlines_bytes(size);
  return kStreamStart + image_data + image_data / 64 + kStreamSlack + kTrailerBytes;
}

// The signature and the IHDR chunk of an image of `size`, which every file starts with.
void write_header(std::uint8_t* file, ImageSize size) {
  std::memcpy(file, kPngSignature.data(), kPngSignature.size());
  std::uint8_t* const chunk = file + kHeaderChunkStart;
  begin_chunk(chunk, kHeaderChunk);
  std::uint8_t* payload = chunk + kChunkHeadBytes;
  store_big_endian_32(payload, static_cast<std::uint32_t>(size.width));
  store_big_endian_32(payload + 4, static_cast<std::uint32_t>(size.height));
  const std::uint8_t fields[] = {kBitDepth, kColorTypeTruecolor, kCompressionMethodDeflate,
                                 kFilterMethodStandard, kInterlaceNone};
  std::memcpy(payload + 8, fields, sizeof fields);
  static_assert(8 + sizeof fields == kHeaderPayloadBytes);
  end_chunk(chunk, kHeaderPayloadBytes);
}

}  // namespace

EncodedPng::EncodedPng(ImageSize size) : EncodedPng(whole_file_capacity(size)) {}

EncodedPng::EncodedPng(std::size_t first_capacity)
    : capacity_(std::max(first_capacity, kStreamStart + kStreamSlack + kTrailerBytes)) {
  buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
}

void EncodedPng::grow(std::size_t needed, std::size_t kept) {
  const std::size_t capacity = std::max(needed, 2 * capacity_);
  auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  std::memcpy(grown.get(), buffer_.get(), kept);
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

PngEncoder::PngEncoder(ImageSize size) : size_(size) {
  check_invariant(size.width >= 1 && size.height >= 1 && size.width <= kMaxImageSide &&
                      size.height <= kMaxImageSide,
                  "a PNG image is 1 to 2^31 - 1 pixels each way");
  scanlines_ = std::make_unique_for_overwrite<std::uint8_t[]>(scanlines_bytes(size));
}

Status PngEncoder::encode(std::span<const std::uint8_t> pixels, EncodedPng& png) {
  const std::span<std::uint8_t> scanlines(scanlines_.get(), scanlines_bytes(size_));
  filter_scanlines(size_, pixels, scanlines);

  // The header, then the whole stream in one IDAT chunk, then IEND.
  png.size_ = 0;
  write_header(png.buffer_.get(), size_);
  begin_chunk(png.buffer_.get() + kImageDataStart, kImageDataChunk);
  compressor_.start(scanlines);
  std::size_t end = kStreamStart;
  while (!compressor_.finished()) {
    if (end + kTrailerBytes >= png.capacity_) {
      // Encoding may run on a worker thread, so an allocation that fails is handed back.
      TRY(with_memory_of(kWritePngStep, [&]() -> Status {
        png.grow(end + kTrailerBytes + kStreamSlack, end);
        return {};
      }));
    }
    end += TRY(compressor_.compress_into(
        std::span<std::uint8_t>(png.buffer_.get() + end, png.capacity_ - kTrailerBytes - end)));
  }
  std::uint8_t* const file = png.buffer_.get();
  end = kImageDataStart + end_chunk(file + kImageDataStart, end - kStreamStart);
  begin_chunk(file + end, kEndChunk);
  end += end_chunk(file + end, 0);
  png.size_ = end;
  return {};
}

}  // namespace tilegrab
