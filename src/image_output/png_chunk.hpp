// png_chunk.hpp - frames PNG chunks: big-endian length, type, payload, CRC-32
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image_output/png_constants.hpp"

namespace tilegrab {

inline constexpr std::size_t kChunkLengthBytes = 4;
inline constexpr std::size_t kChunkCrcBytes = 4;
inline constexpr std::size_t kChunkFramingBytes =
    kChunkLengthBytes + sizeof(ChunkType) + kChunkCrcBytes;  // 12

// Appends the length field and the type of a new chunk to `out`; the payload is appended after
// it, and end_chunk completes the chunk. Returns where the chunk starts in `out`.
std::size_t begin_chunk(std::vector<std::uint8_t>& out, const ChunkType& type);

// Fills in the length of the chunk begun at `chunk_start` (everything appended since its type)
// and appends the CRC-32 of its type and payload.
void end_chunk(std::vector<std::uint8_t>& out, std::size_t chunk_start);

// Appends a whole chunk of `type` holding `payload`.
void append_chunk(std::vector<std::uint8_t>& out, const ChunkType& type,
                  std::span<const std::uint8_t> payload);

// Appends `value` as four big-endian bytes.
void append_big_endian_32(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace tilegrab
