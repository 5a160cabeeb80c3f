// png_encoder.cpp - a frame as a whole PNG file in memory, its buffers reused frame after frame
#include "image_output/png_encoder.hpp"

#include <algorithm>
#include <cstring>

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

// Room for a frame's whole file in one go: a zlib stream of stored blocks costs 5 bytes per
// 65535 and its wrapper 6, and the slack covers that with a wide margin.
constexpr std::size_t kStreamSlack = 4096;
constexpr std::size_t kWholeFrameCapacity =
    kStreamStart + kImageDataBytes + kImageDataBytes / 64 + kStreamSlack + kTrailerBytes;

// The signature and the IHDR chunk, which every file starts with.
void write_header(std::uint8_t* file) {
  std::memcpy(file, kPngSignature.data(), kPngSignature.size());
  std::uint8_t* const chunk = file + kHeaderChunkStart;
  begin_chunk(chunk, kHeaderChunk);
  std::uint8_t* payload = chunk + kChunkHeadBytes;
  store_big_endian_32(payload, static_cast<std::uint32_t>(kFrameWidth));
  store_big_endian_32(payload + 4, static_cast<std::uint32_t>(kFrameHeight));
  const std::uint8_t fields[] = {kBitDepth, kColorTypeTruecolor, kCompressionMethodDeflate,
                                 kFilterMethodStandard, kInterlaceNone};
  std::memcpy(payload + 8, fields, sizeof fields);
  static_assert(8 + sizeof fields == kHeaderPayloadBytes);
  end_chunk(chunk, kHeaderPayloadBytes);
}

}  // namespace

EncodedPng::EncodedPng() : EncodedPng(kWholeFrameCapacity) {}

EncodedPng::EncodedPng(std::size_t first_capacity)
    : capacity_(std::max(first_capacity, kStreamStart + kStreamSlack + kTrailerBytes)) {
  buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
  write_header(buffer_.get());
}

void EncodedPng::grow(std::size_t needed, std::size_t kept) {
  const std::size_t capacity = std::max(needed, 2 * capacity_);
  auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  std::memcpy(grown.get(), buffer_.get(), kept);
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

PngEncoder::PngEncoder()
    : scanlines_(std::make_unique_for_overwrite<std::uint8_t[]>(kImageDataBytes)) {}

Status PngEncoder::encode(std::span<const std::uint8_t, kFrameBytes> pixels, EncodedPng& png) {
  // The span's extent already holds the pixel data to exactly 216 rows of 936 bytes.
  static_assert(kFrameBytes == kFrameHeight * kFrameRowBytes);
  const std::span<std::uint8_t, kImageDataBytes> scanlines(scanlines_.get(), kImageDataBytes);
  filter_scanlines(pixels, scanlines);

  // The header stays in place from file to file. The whole stream goes into one IDAT chunk
  // after it, and IEND follows.
  png.size_ = 0;
  begin_chunk(png.buffer_.get() + kImageDataStart, kImageDataChunk);
  compressor_.start(scanlines);
  std::size_t end = kStreamStart;
  while (!compressor_.finished()) {
    if (end + kTrailerBytes >= png.capacity_) {
      // Encoding may run on a worker thread, so an allocation that fails is handed back.
      if (Status grown = with_memory_of(kWritePngStep,
                                        [&]() -> Status {
                                          png.grow(end + kTrailerBytes + kStreamSlack, end);
                                          return {};
                                        });
          !grown) {
        return grown;
      }
    }
    const Result<std::size_t> written = compressor_.compress_into(
        std::span<std::uint8_t>(png.buffer_.get() + end, png.capacity_ - kTrailerBytes - end));
    if (!written) {
      return failed(written.error());
    }
    end += *written;
  }
  std::uint8_t* const file = png.buffer_.get();
  end = kImageDataStart + end_chunk(file + kImageDataStart, end - kStreamStart);
  begin_chunk(file + end, kEndChunk);
  end += end_chunk(file + end, 0);
  png.size_ = end;
  return {};
}

}  // namespace tilegrab
