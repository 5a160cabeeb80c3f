// write_png.cpp - writes one frame as a PNG file: signature, IHDR, one IDAT, IEND
#include "image_output/write_png.hpp"

#include <memory>
#include <vector>

#include "common/fatal_failure.hpp"
#include "image_output/png_chunk.hpp"
#include "image_output/png_constants.hpp"
#include "image_output/png_scanlines.hpp"
#include "image_output/zlib_stream.hpp"

namespace tilegrab {
namespace {

constexpr std::size_t kHeaderPayloadBytes = 13;
constexpr std::size_t kHeaderBytes =
    kPngSignature.size() + kChunkFramingBytes + kHeaderPayloadBytes;  // 33

// The signature and the IHDR chunk.
std::vector<std::uint8_t> png_header() {
  std::vector<std::uint8_t> header(kPngSignature.begin(), kPngSignature.end());
  header.reserve(kHeaderBytes);
  const std::size_t chunk = begin_chunk(header, kHeaderChunk);
  append_big_endian_32(header, static_cast<std::uint32_t>(kFrameWidth));
  append_big_endian_32(header, static_cast<std::uint32_t>(kFrameHeight));
  header.insert(header.end(), {kBitDepth, kColorTypeTruecolor, kCompressionMethodDeflate,
                               kFilterMethodStandard, kInterlaceNone});
  end_chunk(header, chunk);
  return header;
}

}  // namespace

Status write_png(std::span<const std::uint8_t, kFrameBytes> pixels, OutputFile& file) {
  // The span's extent already holds the pixel data to exactly 216 rows of 936 bytes.
  static_assert(kFrameBytes == kFrameHeight * kFrameRowBytes);

  // The 33 header bytes only reach the buffer, so in practice this never fails.
  if (const Status written = file.write(png_header()); !written.ok()) {
    fatal_failure("write png header: " + written.description());
  }

  const auto scanlines = std::make_unique_for_overwrite<std::uint8_t[]>(kImageDataBytes);
  const std::span<std::uint8_t, kImageDataBytes> scanline_bytes(scanlines.get(), kImageDataBytes);
  filter_scanlines(pixels, scanline_bytes);

  // The whole stream goes into one IDAT chunk, built in memory, with IEND right after it.
  std::vector<std::uint8_t> chunks;
  const std::size_t image_data = begin_chunk(chunks, kImageDataChunk);
  if (Status compressed = append_zlib_stream(scanline_bytes, chunks); !compressed.ok()) {
    return compressed;
  }
  end_chunk(chunks, image_data);
  append_chunk(chunks, kEndChunk, {});

  if (Status written = file.write(chunks); !written.ok()) {
    return written;
  }
  return file.flush();
}

}  // namespace tilegrab
