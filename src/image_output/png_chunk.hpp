// png_chunk.hpp - frames PNG chunks in place: big-endian length, type, payload, CRC-32
#pragma once

#include <cstddef>
#include <cstdint>

#include "image_output/png_constants.hpp"

namespace tilegrab {

inline constexpr std::size_t kChunkLengthBytes = 4;
inline constexpr std::size_t kChunkCrcBytes = 4;
// What comes before a chunk's payload, and all a chunk adds to it.
inline constexpr std::size_t kChunkHeadBytes = kChunkLengthBytes + sizeof(ChunkType);  // 8
inline constexpr std::size_t kChunkFramingBytes = kChunkHeadBytes + kChunkCrcBytes;    // 12

void store_big_endian_32(std::uint8_t* out, std::uint32_t value);

// Writes the type of a chunk that starts at `chunk`; its payload follows at chunk +
// kChunkHeadBytes.
void begin_chunk(std::uint8_t* chunk, const ChunkType& type);

// Completes the chunk at `chunk` whose payload of `payload_length` bytes is in place: the length
// field before the type, the CRC-32 of type and payload after the payload. Returns the chunk's
// whole size.
std::size_t end_chunk(std::uint8_t* chunk, std::size_t payload_length);

}  // namespace tilegrab
