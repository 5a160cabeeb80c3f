// png_chunk.cpp - frames PNG chunks in place: big-endian length, type, payload, CRC-32
#include "image_output/png_chunk.hpp"

#include <isa-l/crc.h>

#include <cstring>

#include "common/failure_report.hpp"

namespace tilegrab {
namespace {

constexpr unsigned kByteBits = 8;
constexpr std::size_t kMaxChunkLength = 0x7FFFFFFF;  // PNG keeps lengths below 2^31

}  // namespace

void store_big_endian_32(std::uint8_t* out, std::uint32_t value) {
  for (std::size_t byte = 0; byte < sizeof value; ++byte) {
    out[byte] = static_cast<std::uint8_t>(value >> (kByteBits * (sizeof value - 1 - byte)));
  }
}

void begin_chunk(std::uint8_t* chunk, const ChunkType& type) {
  std::memcpy(chunk + kChunkLengthBytes, type.data(), type.size());
}

std::size_t end_chunk(std::uint8_t* chunk, std::size_t payload_length) {
  check_invariant(payload_length <= kMaxChunkLength, "PNG chunk longer than the format allows");
  store_big_endian_32(chunk, static_cast<std::uint32_t>(payload_length));
  // The reflected CRC-32 with polynomial 0xEDB88320 is the one of PNG, zlib and gzip; the
  // routine complements the value before and after, so a start value of 0 is a fresh CRC.
  const std::size_t covered = sizeof(ChunkType) + payload_length;
  const std::uint32_t crc = crc32_gzip_refl(0, chunk + kChunkLengthBytes, covered);
  store_big_endian_32(chunk + kChunkLengthBytes + covered, crc);
  return kChunkFramingBytes + payload_length;
}

}  // namespace tilegrab
