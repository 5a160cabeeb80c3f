// png_chunk.cpp - frames PNG chunks: big-endian length, type, payload, CRC-32
#include "image_output/png_chunk.hpp"

#include <isa-l/crc.h>

#include "common/fatal_failure.hpp"

namespace tilegrab {
namespace {

constexpr unsigned kByteBits = 8;
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;  // PNG keeps lengths below 2^31

void store_big_endian_32(std::uint8_t* out, std::uint32_t value) {
  for (std::size_t byte = 0; byte < kChunkLengthBytes; ++byte) {
    out[byte] = static_cast<std::uint8_t>(value >> (kByteBits * (kChunkLengthBytes - 1 - byte)));
  }
}

}  // namespace

void append_big_endian_32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t bytes[kChunkLengthBytes];
  store_big_endian_32(bytes, value);
  out.insert(out.end(), bytes, bytes + kChunkLengthBytes);
}

std::size_t begin_chunk(std::vector<std::uint8_t>& out, const ChunkType& type) {
  const std::size_t chunk_start = out.size();
  append_big_endian_32(out, 0);
  out.insert(out.end(), type.begin(), type.end());
  return chunk_start;
}

void end_chunk(std::vector<std::uint8_t>& out, std::size_t chunk_start) {
  const std::size_t type_start = chunk_start + kChunkLengthBytes;
  const std::size_t payload_length = out.size() - type_start - sizeof(ChunkType);
  check_invariant(payload_length <= kMaxChunkLength, "PNG chunk longer than the format allows");
  store_big_endian_32(out.data() + chunk_start, static_cast<std::uint32_t>(payload_length));
  // The reflected CRC-32 with polynomial 0xEDB88320 is the one of PNG, zlib and gzip; the
  // routine complements the value before and after, so a start value of 0 is a fresh CRC.
  const std::uint32_t crc =
      crc32_gzip_refl(0, out.data() + type_start, sizeof(ChunkType) + payload_length);
  append_big_endian_32(out, crc);
}

void append_chunk(std::vector<std::uint8_t>& out, const ChunkType& type,
                  std::span<const std::uint8_t> payload) {
  const std::size_t chunk_start = begin_chunk(out, type);
  out.insert(out.end(), payload.begin(), payload.end());
  end_chunk(out, chunk_start);
}

}  // namespace tilegrab
