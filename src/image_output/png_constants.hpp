// png_constants.hpp - the fixed settings and format numbers of every PNG file tilegrab writes
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/failure.hpp"
#include "image_output/image_size.hpp"

namespace tilegrab {

// The step that every failure to encode or write a PNG file reports.
inline constexpr StepName kWritePngStep = "write png";

using ChunkType = std::array<std::uint8_t, 4>;

inline constexpr std::array<std::uint8_t, 8> kPngSignature{137, 80, 78, 71, 13, 10, 26, 10};

inline constexpr ChunkType kHeaderChunk{'I', 'H', 'D', 'R'};
inline constexpr ChunkType kImageDataChunk{'I', 'D', 'A', 'T'};
inline constexpr ChunkType kEndChunk{'I', 'E', 'N', 'D'};

// IHDR fields after width and height.
inline constexpr std::uint8_t kBitDepth = 8;
inline constexpr std::uint8_t kColorTypeTruecolor = 2;  // red, green, blue; no alpha
inline constexpr std::uint8_t kCompressionMethodDeflate = 0;
inline constexpr std::uint8_t kFilterMethodStandard = 0;
inline constexpr std::uint8_t kInterlaceNone = 0;

// Every scanline is one filter-type byte followed by the filtered row.
inline constexpr std::uint8_t kFilterTypePaeth = 4;
inline constexpr std::size_t kFilterTypeBytes = 1;

// The bytes of all the scanlines of an image of `size`, which the zlib stream holds.
constexpr std::size_t scanlines_bytes(ImageSize size) {
  return (kFilterTypeBytes + size.row_bytes()) * size.height;
}

// Speed over size: the frames are mostly flat colour, which even the fastest level packs well.
inline constexpr int kDeflateLevel = 1;

}  // namespace tilegrab
